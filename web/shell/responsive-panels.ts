// The two side panels: collapsible columns on wide windows, drawers at 700 px and below.
import { onLocaleChange, translate } from "./locale";
import { isKey } from "./keys";

const NARROW_QUERY = "(max-width: 700px)";

/** Installs the collapse and drawer behaviour of the side panels; every missing element is skipped. */
export function setupResponsivePanels(root: ParentNode = document): void {
  const shell = root.querySelector<HTMLElement>(".app-shell");
  const leftPanel = root.querySelector<HTMLElement>(".left-panel");
  const rightPanel = root.querySelector<HTMLElement>(".right-panel");
  const revealLeft = root.querySelector<HTMLElement>(".reveal-left");
  const collapseLeft = root.querySelector<HTMLElement>(".collapse-left");
  const collapseRight = root.querySelector<HTMLElement>(".collapse-right");
  const writingToggle = root.querySelector<HTMLElement>(".mobile-writing-toggle");
  const writingClose = root.querySelector<HTMLElement>(".mobile-writing-close");
  const scrim = root.querySelector<HTMLElement>(".mobile-panel-scrim");
  const narrowQuery = window.matchMedia(NARROW_QUERY);

  const isNarrow = () => narrowQuery.matches;
  const has = (name: string) => shell?.classList.contains(name) ?? false;
  const leftOpen = () => isNarrow() && has("is-mobile-left-open");
  const rightOpen = () => isNarrow() && has("is-mobile-writing-open");

  const synchronise = () => {
    revealLeft?.setAttribute("aria-expanded", String(leftOpen()));
    writingToggle?.setAttribute("aria-expanded", String(rightOpen()));
    if (scrim) scrim.hidden = !(leftOpen() || rightOpen());
  };
  const closeDrawers = () => {
    shell?.classList.remove("is-mobile-left-open", "is-mobile-writing-open");
    synchronise();
  };
  const renderRightButton = () => {
    if (!collapseRight) return;
    const shown = !has("is-right-collapsed");
    collapseRight.setAttribute("aria-expanded", String(shown));
    const key = shown ? "actions.closeRight" : "actions.openRight";
    collapseRight.setAttribute("data-i18n-aria-label", key);
    collapseRight.setAttribute("aria-label", translate(key));
  };
  const openDrawer = (drawerClass: string, wasOpen: boolean, focusTarget: HTMLElement | null) => {
    closeDrawers();
    if (!wasOpen) shell?.classList.add(drawerClass);
    synchronise();
    if (!wasOpen && focusTarget) requestAnimationFrame(() => focusTarget.focus());
  };
  const applyBreakpoint = () => {
    closeDrawers();
    if (isNarrow()) {
      shell?.classList.remove("is-left-collapsed", "is-right-collapsed");
      rightPanel?.setAttribute("role", "dialog");
      rightPanel?.setAttribute("aria-modal", "true");
    } else {
      rightPanel?.removeAttribute("role");
      rightPanel?.removeAttribute("aria-modal");
    }
    renderRightButton();
  };

  collapseLeft?.addEventListener("click", () => {
    if (isNarrow()) closeDrawers();
    else shell?.classList.add("is-left-collapsed");
  });
  revealLeft?.addEventListener("click", () => {
    if (isNarrow()) openDrawer("is-mobile-left-open", leftOpen(), collapseLeft);
    else shell?.classList.toggle("is-left-collapsed");
  });
  collapseRight?.addEventListener("click", () => {
    if (isNarrow()) return;
    shell?.classList.toggle("is-right-collapsed");
    renderRightButton();
  });
  writingToggle?.addEventListener("click", () => {
    if (isNarrow()) openDrawer("is-mobile-writing-open", rightOpen(), writingClose);
  });
  writingClose?.addEventListener("click", () => {
    closeDrawers();
    writingToggle?.focus();
  });
  scrim?.addEventListener("click", closeDrawers);
  leftPanel?.addEventListener("click", (event) => {
    if (!isNarrow() || !(event.target instanceof Element)) return;
    const button = event.target.closest("button");
    if (button && !button.classList.contains("collapse-left")) closeDrawers();
  });
  document.addEventListener("talvo:focus-change", closeDrawers);
  document.addEventListener("keydown", (event) => {
    if (isKey(event, "Escape") && isNarrow()) closeDrawers();
  });
  narrowQuery.addEventListener("change", applyBreakpoint);
  onLocaleChange(renderRightButton);

  applyBreakpoint();
}
