// Inline help for a term (SLA, σ estimate, WCET, percentile, latency bucket): a small help-circle
// button whose tooltip explains the term. The tooltip lives in a portal at the end of document.body so
// that no clipping, transformed or stacking ancestor of the trigger (a table header, a card, a drawer)
// can cut it off; it is placed with fixed coordinates from conceptHelpPosition.
//
// Behaviour contract:
// - opens (and places itself) when the pointer enters the wrapper, when the trigger gets focus, or
//   on a click of the trigger; that click stops there, so a help icon inside a sortable header or a
//   clickable row neither sorts nor selects;
// - closes 120 ms after the pointer leaves the wrapper or the tooltip; entering either again within
//   that time keeps it open;
// - closes at once when the trigger loses focus, on Escape anywhere (on the trigger the key goes no
//   further) and when the window is resized;
// - while open, any scroll on the page (window or an inner scrolling box) places it again;
// - a pending close is dropped when the component goes away.

import { CircleHelp } from "lucide-react";
import { useCallback, useEffect, useId, useRef, useState } from "react";
import type { KeyboardEvent, MouseEvent, ReactNode } from "react";
import { createPortal } from "react-dom";

import { conceptHelpPosition } from "../model/text/concept_help.ts";

/** How long the tooltip stays after the pointer left the wrapper or the tooltip. */
export const kConceptHelpCloseDelayMs = 120;

export interface ConceptHelpProps {
  /** The term; the trigger's accessible name is "About {label}". */
  label: string;
  /** The explanation: one of CONCEPT_TEXTS, a combination of them, or a text of the caller. */
  content: ReactNode;
}

type Placement = ReturnType<typeof conceptHelpPosition>;

export function ConceptHelp({ label, content }: ConceptHelpProps) {
  const tooltipId = useId();
  const triggerRef = useRef<HTMLButtonElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // null while closed; the fixed placement while open.
  const [placement, setPlacement] = useState<Placement | null>(null);
  const open = placement !== null;

  const cancelClose = useCallback(() => {
    if (closeTimer.current !== null) {
      clearTimeout(closeTimer.current);
      closeTimer.current = null;
    }
  }, []);

  const close = useCallback(() => {
    cancelClose();
    setPlacement(null);
  }, [cancelClose]);

  const place = useCallback(() => {
    const trigger = triggerRef.current;
    if (!trigger) return;
    const rect = trigger.getBoundingClientRect();
    const next = conceptHelpPosition({ left: rect.left, bottom: rect.bottom }, window.innerWidth);
    // Scroll events come in bursts; keep the state object when nothing moved to skip re-renders.
    setPlacement((prev) =>
      prev && prev.top === next.top && prev.left === next.left && prev.width === next.width ? prev : next,
    );
  }, []);

  const show = useCallback(() => {
    cancelClose();
    place();
  }, [cancelClose, place]);

  const scheduleClose = useCallback(() => {
    cancelClose();
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      setPlacement(null);
    }, kConceptHelpCloseDelayMs);
  }, [cancelClose]);

  // A close still pending when the component goes away must not fire into an unmounted tree.
  useEffect(() => cancelClose, [cancelClose]);

  useEffect(() => {
    if (!open) return undefined;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      // On the trigger its own handler closes and stops the key; closing here first would re-render
      // before that handler runs, and it would then see a closed tooltip and let the key through.
      if (event.key === "Escape" && event.target !== triggerRef.current) close();
    };
    const onResize = () => close();
    const onScroll = () => place();
    // Capture phase: Escape is seen even where a handler stops it, and scroll events of inner
    // scrolling boxes, which do not bubble, reach the window only while capturing.
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("resize", onResize);
    window.addEventListener("scroll", onScroll, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("resize", onResize);
      window.removeEventListener("scroll", onScroll, true);
    };
  }, [open, close, place]);

  const onTriggerClick = (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    show();
  };

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    // While closed, Escape on a focused trigger is left to the surroundings (a dialog's own close).
    if (event.key === "Escape" && open) {
      event.stopPropagation();
      close();
    }
  };

  // The tooltip is a sibling of the wrapper in the component tree, not its child: pointer enter and
  // leave follow the component tree through portals, and moving from the tooltip back onto the
  // trigger must count as entering the wrapper.
  return (
    <>
      <span className="concept-help" onPointerEnter={show} onPointerLeave={scheduleClose}>
        <button
          ref={triggerRef}
          type="button"
          className="concept-help-trigger"
          aria-label={`About ${label}`}
          aria-expanded={open}
          aria-describedby={open ? tooltipId : undefined}
          onClick={onTriggerClick}
          onFocus={show}
          onBlur={close}
          onKeyDown={onTriggerKeyDown}
        >
          <CircleHelp aria-hidden="true" size={14} />
        </button>
      </span>
      {placement &&
        createPortal(
          <div
            id={tooltipId}
            role="tooltip"
            className="concept-help-content"
            style={{ top: placement.top, left: placement.left, width: placement.width }}
            onPointerEnter={cancelClose}
            onPointerLeave={scheduleClose}
            // Clicks inside the portal would otherwise bubble, through the component tree, to the
            // header or row that holds the trigger.
            onClick={(event) => event.stopPropagation()}
          >
            {content}
          </div>,
          document.body,
        )}
    </>
  );
}
