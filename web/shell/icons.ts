// The page's line icons, drawn on a 24-unit grid and inserted as inline SVG markup.

/** The drawings by name: the inner elements of each icon's `svg`. */
export const iconSet = {
  book: '<path d="M12 6.5C10.2 5 7.6 4.5 4 4.7v13.6c3.6-.2 6.2.3 8 1.7 1.8-1.4 4.4-1.9 8-1.7V4.7c-3.6-.2-6.2.3-8 1.8Z"/><path d="M12 6.5V20"/>',
  check: '<rect x="3.5" y="3.5" width="17" height="17" rx="4"/><path d="m8 12.2 2.8 2.8L16.2 9"/>',
  chevronLeft: '<path d="m14.5 6-6 6 6 6"/>',
  chevronRight: '<path d="m9.5 6 6 6-6 6"/>',
  code: '<path d="m8 7-5 5 5 5"/><path d="m16 7 5 5-5 5"/><path d="m13.5 4.5-3 15"/>',
  document: '<path d="M14 3.5H7A2 2 0 0 0 5 5.5v13a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8.5Z"/><path d="M14 3.5v5h5"/><path d="M8.5 13h7"/><path d="M8.5 16.5h5"/>',
  edit: '<path d="M15.5 4.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4Z"/><path d="m13.5 6.5 3 3"/>',
  export: '<path d="M13 3.5H7A2 2 0 0 0 5 5.5v13a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2v-5"/><path d="M15 3.5h5.5V9"/><path d="m11 13 9.5-9.5"/>',
  folder: '<path d="M3.5 7A2 2 0 0 1 5.5 5h4l2 2.5h7a2 2 0 0 1 2 2V17a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2Z"/>',
  folderOpen: '<path d="M3.5 17V7A2 2 0 0 1 5.5 5h4l2 2.5h6a2 2 0 0 1 2 2V11"/><path d="M3.5 17 6 11.9a1.5 1.5 0 0 1 1.4-.9H20a1 1 0 0 1 .9 1.4l-2.5 5.5a2 2 0 0 1-1.8 1.1H5.4a1.9 1.9 0 0 1-1.9-2Z"/>',
  focus: '<circle cx="12" cy="12" r="6.5"/><circle cx="12" cy="12" r="2.2"/><path d="M12 2.5v3"/><path d="M12 18.5v3"/><path d="M2.5 12h3"/><path d="M18.5 12h3"/>',
  image: '<rect x="3.5" y="4.5" width="17" height="15" rx="2.5"/><circle cx="9" cy="9.5" r="1.7"/><path d="m4 17.5 5-4.5 3.5 3 3-2.5 4.5 4"/>',
  link: '<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1.2 1.2"/><path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1.2-1.2"/>',
  menu: '<path d="M4 7h16"/><path d="M4 12h16"/><path d="M4 17h16"/>',
  moon: '<path d="M19.5 14.5A8 8 0 0 1 9.5 4.5a8 8 0 1 0 10 10Z"/>',
  more: '<circle cx="5.5" cy="12" r="1.7" fill="currentColor" stroke="none"/><circle cx="12" cy="12" r="1.7" fill="currentColor" stroke="none"/><circle cx="18.5" cy="12" r="1.7" fill="currentColor" stroke="none"/>',
  plus: '<path d="M12 5v14"/><path d="M5 12h14"/>',
  quote: '<path d="M9.5 7.5C6.5 8.3 5 10.5 5 13.5V17h4.5v-4.5H7"/><path d="M18.5 7.5c-3 .8-4.5 3-4.5 6V17h4.5v-4.5H16"/>',
  save: '<path d="M5.5 3.5h10.2l4.8 4.8v10.2a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2Z"/><path d="M8 3.5v5h7v-5"/><rect x="7.5" y="13" width="9" height="7.5" rx="1"/>',
  saveAs: '<path d="M11 20.5H5.5a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2h10.2l4.8 4.8V11"/><path d="M8 3.5v5h7v-5"/><path d="M7.5 20.5V14h5"/><path d="M19.3 13.7a1.6 1.6 0 0 1 2.3 2.3L17 20.6l-3 .9.9-3Z"/>',
  search: '<circle cx="10.5" cy="10.5" r="6"/><path d="m15 15 5.5 5.5"/>',
  settings: '<circle cx="12" cy="12" r="3"/><path d="M12 2.8 14 5l3-.4.9 2.9 2.6 1.6-1 2.9 1 2.9-2.6 1.6-.9 2.9-3-.4-2 2.2-2-2.2-3 .4-.9-2.9L3.5 14.9l1-2.9-1-2.9 2.6-1.6.9-2.9 3 .4Z"/>',
  sun: '<circle cx="12" cy="12" r="4"/><path d="M12 2.5v2"/><path d="M12 19.5v2"/><path d="M2.5 12h2"/><path d="M19.5 12h2"/><path d="m5.3 5.3 1.4 1.4"/><path d="m17.3 17.3 1.4 1.4"/><path d="m5.3 18.7 1.4-1.4"/><path d="m17.3 6.7 1.4-1.4"/>',
  table: '<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M3.5 9.5h17"/><path d="M9.2 9.5v10"/><path d="M14.8 9.5v10"/>',
  templates: '<rect x="4" y="4" width="6.5" height="6.5" rx="1.6"/><rect x="13.5" y="4" width="6.5" height="6.5" rx="1.6"/><rect x="4" y="13.5" width="6.5" height="6.5" rx="1.6"/><rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.6"/>',
} as const;

/** A name of the icon set. */
export type IconName = keyof typeof iconSet;

/** The inline `svg` markup of one icon; decorative, so hidden from assistive technology. */
export function icon(name: IconName): string {
  return (
    '<svg class="icon" aria-hidden="true" viewBox="0 0 24 24" fill="none" stroke="currentColor" ' +
    `stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">${iconSet[name]}</svg>`
  );
}
