// Which elements of a modal take the focus, and Tab and Shift+Tab wrapping around inside it: from
// the last of them to the first and back; and the focus a panel that is not modal (a drawer) takes
// and gives back.

import { useEffect, useLayoutEffect, useRef } from "react";
import type { KeyboardEvent, RefObject } from "react";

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

/**
 * Whether a panel that goes holds the focus, so that it gives it back: the focus is inside it, or
 * nowhere (on the page body, or the panel is already gone); never when the user has put it elsewhere.
 */
export function holdsFocus<T>(panel: { contains(node: T | null): boolean } | null, active: T | null, body: T): boolean {
  return panel === null || active === null || active === body || panel.contains(active);
}

/**
 * The focus of a panel that is not modal: when it opens or shows another item (`key` changes) and the
 * focus is outside it, `target` takes the focus and the element that had it is kept; when the panel
 * goes while it holds the focus, that element gets it back.
 */
export function useFocusReturn(
  panel: RefObject<HTMLElement | null>,
  target: RefObject<HTMLElement | null>,
  key: string,
): void {
  const origin = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const root = panel.current;
    const active = document.activeElement;
    if (root && !root.contains(active)) {
      if (active instanceof HTMLElement && active !== document.body) origin.current = active;
      target.current?.focus();
    }
  }, [panel, target, key]);
  useEffect(
    () => () => {
      const back = origin.current;
      if (holdsFocus(panel.current, document.activeElement, document.body) && back && back.isConnected) back.focus();
    },
    [panel],
  );
}
