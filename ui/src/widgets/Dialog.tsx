// A modal dialog over a backdrop: the focus moves in when it opens (to `initialFocus`, else the first
// tab stop) and back to where it was when it closes; Tab and Shift+Tab wrap around inside it; Escape
// closes it (the key goes no further); a pointer pressed on the backdrop itself closes it when
// `onBackdrop` is given. The dialog is named by `label` or by the element `labelledBy`.

import { useLayoutEffect, useRef } from "react";
import type { KeyboardEvent, PointerEvent, ReactNode, RefObject } from "react";

import { tabStops, wrapTabFocus } from "./focus_trap.ts";

export type DialogName = { label: string; labelledBy?: undefined } | { labelledBy: string; label?: undefined };

export type DialogProps = DialogName & {
  /** Escape. */
  onClose(): void;
  /** A pointer pressed on the backdrop itself; without it the backdrop does nothing. */
  onBackdrop?(): void;
  /** Where the focus goes on opening: an element or a function of the dialog; the first tab stop when it answers null. */
  initialFocus?: RefObject<HTMLElement | null> | ((dialog: HTMLElement) => HTMLElement | null);
  backdropClassName: string;
  className: string;
  busy?: boolean;
  children: ReactNode;
};

export function Dialog({
  label,
  labelledBy,
  onClose,
  onBackdrop,
  initialFocus,
  backdropClassName,
  className,
  busy,
  children,
}: DialogProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const initial = useRef(initialFocus);

  useLayoutEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = dialogRef.current;
    const choice = initial.current;
    if (dialog) {
      const target = typeof choice === "function" ? choice(dialog) : (choice?.current ?? null);
      (target ?? tabStops(dialog)[0])?.focus();
    }
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key === "Tab" && dialogRef.current) wrapTabFocus(event, tabStops(dialogRef.current));
  };

  const onPointerDown = onBackdrop
    ? (event: PointerEvent<HTMLDivElement>): void => {
        if (event.target === event.currentTarget) onBackdrop();
      }
    : undefined;

  return (
    <div className={backdropClassName} onPointerDown={onPointerDown}>
      <div
        ref={dialogRef}
        className={className}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        aria-labelledby={labelledBy}
        aria-busy={busy}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
