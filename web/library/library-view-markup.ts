// The library page's layout. Fixed texts only, written in French and translated by the
// locale engine; the rows are built later from the library's answers.
import { label, text } from "../shell/markup";
import { icon } from "../shell/icons";

/** The library page section, placed between the workspace and the right panel. */
export function libraryViewMarkup(): string {
  return `<section class="mobile-library-view" data-library-view aria-labelledby="library-title">
  <div class="library-page-scroll">
    <header class="library-page-header">
      <div>${text("h1", "library.title", 'id="library-title"')}${text("p", "library.subtitle")}</div>
      ${icon("book")}
    </header>
    <button type="button" class="library-new-document" data-library-new>${icon("plus")}${text("span", "nav.new")}</button>
    <label class="library-search">${icon("search")}<input type="search" data-library-search ${label("placeholder", "library.search")}></label>
    <div class="library-filters" role="group" ${label("aria-label", "library.filters")}>
      ${text("button", "library.all", 'type="button" class="is-active" data-library-filter="all"')}
      ${text("button", "library.recent", 'type="button" data-library-filter="recent"')}
    </div>
    <div class="library-document-list" data-library-documents></div>
    <section class="library-empty-state" data-library-empty hidden>
      ${icon("book")}
      ${text("h2", "library.emptyTitle")}
      ${text("p", "library.emptyMessage")}
      ${text("button", "nav.new", 'type="button" data-library-new')}
    </section>
    <section class="library-empty-state library-error-state" data-library-error role="alert" hidden>
      ${icon("book")}
      ${text("h2", "library.unreadableTitle")}
      ${text("p", "library.unreadableMessage")}
      <p class="library-error-detail" data-library-error-detail></p>
    </section>
    ${text("p", "library.noResults", 'class="library-no-results" data-library-no-results hidden')}
    <aside class="library-local-note">
      ${icon("folder")}
      <p>${text("span", "library.windowsStorageInfo", 'class="library-storage-info library-storage-info-windows"')}<span class="library-storage-info library-storage-info-android">${text("span", "library.localInfo")} ${text("span", "library.uninstallInfo")}</span></p>
    </aside>
  </div>
</section>`;
}
