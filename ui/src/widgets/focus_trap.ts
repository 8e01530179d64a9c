// Tab and Shift+Tab wrap around inside a modal: from the last of its focusable elements to the
// first and back. Which elements count is the caller's choice.

import type { KeyboardEvent } from "react";

/** Wraps a Tab key press (`event`) at either end of `items`, given in tab order. */
export function wrapTabFocus(event: KeyboardEvent, items: readonly HTMLElement[]): void {
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) return;
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  }
}
