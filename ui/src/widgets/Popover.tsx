// A menu button and its popover panel. While open: a pointer press outside `boundary` (by default the
// trigger and the panel) closes it; with `closeOnFocusOut`, so does the focus leaving the boundary;
// Escape closes it and gives the focus back to the trigger (the key goes no further); with
// `focusFirst` the first enabled control of the panel takes the focus when it opens.

import { ChevronDown } from "lucide-react";
import { useEffect, useRef } from "react";
import type { KeyboardEvent, ReactNode, RefObject } from "react";

const kFirstControl = "button:not(:disabled), select:not(:disabled), input:not(:disabled)";

export interface PopoverProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The trigger button's content, before its chevron. */
  trigger: ReactNode;
  /** The trigger's accessible name where its content does not give the right one. */
  triggerLabel?: string;
  /** The panel's id; the trigger then names it in aria-controls. */
  id?: string;
  className: string;
  role?: "group";
  /** The panel's accessible name. */
  label?: string;
  focusFirst?: boolean;
  /** Where presses (and, with `closeOnFocusOut`, the focus) count as inside. */
  boundary?: RefObject<HTMLElement | null>;
  closeOnFocusOut?: boolean;
  children: ReactNode;
}

export function Popover(props: PopoverProps) {
  const { open, onOpenChange, focusFirst, closeOnFocusOut } = props;
  const wrapperRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const boundary = props.boundary ?? wrapperRef;
  // The latest callback for the listeners, which stay for as long as the popover is open.
  const change = useRef(onOpenChange);
  useEffect(() => {
    change.current = onOpenChange;
  });

  useEffect(() => {
    if (open && focusFirst) panelRef.current?.querySelector<HTMLElement>(kFirstControl)?.focus();
  }, [open, focusFirst]);

  useEffect(() => {
    const inside = boundary.current;
    if (!open || !inside) return;
    const onPointerDown = (event: PointerEvent): void => {
      if (!inside.contains(event.target as Node)) change.current(false);
    };
    const onFocusOut = (event: FocusEvent): void => {
      // A control that becomes disabled while focused (a field during a target operation) loses the
      // focus to nowhere: that is no move away.
      if (event.relatedTarget === null && (event.target as HTMLElement).matches(":disabled")) return;
      if (!inside.contains(event.relatedTarget as Node | null)) change.current(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    if (closeOnFocusOut) inside.addEventListener("focusout", onFocusOut);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown);
      inside.removeEventListener("focusout", onFocusOut);
    };
  }, [open, boundary, closeOnFocusOut]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    if (event.key === "Escape" && open) {
      event.stopPropagation();
      onOpenChange(false);
      triggerRef.current?.focus();
    }
  };

  return (
    <div className="toolbar-menu" ref={wrapperRef} onKeyDown={onKeyDown}>
      <button
        ref={triggerRef}
        type="button"
        className="btn btn-secondary"
        aria-expanded={open}
        aria-controls={props.id}
        aria-label={props.triggerLabel}
        onClick={() => onOpenChange(!open)}
      >
        {props.trigger}
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <div className={props.className} id={props.id} ref={panelRef} role={props.role} aria-label={props.label}>
          {props.children}
        </div>
      )}
    </div>
  );
}
