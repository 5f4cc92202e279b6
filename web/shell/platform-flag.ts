// Which build of the page is running. This program is always the desktop one; the mobile
// build shares the markup and the stylesheet keys its parts on this attribute.

/** True only inside an Android webview. */
export function isAndroid(): boolean {
  return navigator.userAgent.includes("Android");
}

/** Writes `data-platform` on the root element and returns the flag. */
export function applyPlatform(android: boolean = isAndroid()): boolean {
  document.documentElement.setAttribute("data-platform", android ? "android" : "desktop");
  return android;
}
