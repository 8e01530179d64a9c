// Which elements of a modal take the focus, and Tab and Shift+Tab wrapping around inside it: from
// the last of them to the first and back.

import type { KeyboardEvent } from "react";

/** Elements that take the focus by Tab, less the disabled ones. */
const kFocusable =
  'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [href], [tabindex]:not([tabindex="-1"])';

/** The tab stops inside `root`, in tab order: a radio group is one stop, its checked radio. */
export function tabStops(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(kFocusable)].filter(
    (el) => !(el instanceof HTMLInputElement && el.type === "radio" && !el.checked),
  );
}

/** The element a Tab press (`shift` for backwards) moves to from `active`, when it leaves `items`' ends; else null. */
export function wrappedFocus<T>(items: readonly T[], active: unknown, shift: boolean): T | null {
  const first = items[0];
  const last = items[items.length - 1];
  if (first === undefined || last === undefined) return null;
  if (shift && active === first) return last;
  if (!shift && active === last) return first;
  return null;
}

/** Wraps a Tab key press (`event`) at either end of `items`, given in tab order. */
export function wrapTabFocus(event: KeyboardEvent, items: readonly HTMLElement[]): void {
  const target = wrappedFocus(items, document.activeElement, event.shiftKey);
  if (target === null) return;
  event.preventDefault();
  target.focus();
}
