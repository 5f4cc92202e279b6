// The hook the library page asks before it leaves the open document.

/** Resolves true when the open document may be left; the bootstrap builds it from the document controller. */
export interface LibraryNavigationGuard {
  flush(): Promise<boolean>;
}
