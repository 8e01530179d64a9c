// The Target menu: transport, serial port and baud rate or TCP endpoint, connect and disconnect,
// and, while connected, the status query and the counter reset. Every field edit and button runs an
// action; a button closes the menu before its action runs.

import { useCallback, useEffect, useMemo, useRef } from "react";
import type { FocusEvent, ReactNode, RefObject } from "react";

import { isBusy } from "../../core/reasons.ts";
import { useAppState, useServices } from "../../app/hooks.ts";
import { SerialFields } from "./SerialFields.tsx";
import { LinkCommands, TcpFields, TransportField } from "./TargetFields.tsx";
import type { Press } from "./TargetFields.tsx";
import { selectTargetSummary, selectTransportSpec } from "./selectors.ts";
import "./target.css";

/**
 * Fields are disabled while an operation runs, which drops the focus; once it has ended, the first
 * enabled control of `group` takes the focus back, unless the user has put it elsewhere. Answers the
 * group's blur handler.
 */
function useFocusBackAfterBusy(group: RefObject<HTMLDivElement | null>): (event: FocusEvent) => void {
  const busy = useAppState(isBusy);
  const lostFocus = useRef(false);
  useEffect(() => {
    if (busy || !lostFocus.current) return;
    lostFocus.current = false;
    if (document.activeElement === null || document.activeElement === document.body) {
      group.current
        ?.querySelector<HTMLElement>("select:not(:disabled), input:not(:disabled), button:not(:disabled)")
        ?.focus();
    }
  }, [busy, group]);
  return (event: FocusEvent): void => {
    if (event.relatedTarget === null && (event.target as HTMLElement).matches(":disabled")) lostFocus.current = true;
  };
}

export function TargetPopover({ close }: { close: () => void }) {
  const isDesktopShell = useServices().bridge.isDesktopShell;
  const spec = useAppState(selectTransportSpec);
  const connected = useAppState((s) => s.target.connected);
  const groupRef = useRef<HTMLDivElement>(null);
  const onBlur = useFocusBackAfterBusy(groupRef);
  const press: Press = (run) => () => {
    close();
    run();
  };

  return (
    <div
      ref={groupRef}
      onBlur={onBlur}
      role="group"
      aria-label="Target connection"
      className="menu-group target-popover"
    >
      {!isDesktopShell && (
        <p className="toolbar-hint target-note">
          Target connections require the desktop app. You can open captures or explore the demo here.
        </p>
      )}
      <TransportField transport={spec.id} />
      {spec.link === "serial" && <SerialFields spec={spec} isDesktopShell={isDesktopShell} press={press} />}
      {spec.link === "tcp" && <TcpFields spec={spec} press={press} />}
      {spec.link !== "none" && connected && <LinkCommands press={press} />}
      {spec.link === "none" && spec.note !== null && <p className="toolbar-hint">{spec.note}</p>}
    </div>
  );
}

/** The top bar's Target button: its summary text and the menu's content. */
export function useTargetMenu(): { summary: string; popover: (close: () => void) => ReactNode } {
  const summary = useAppState(selectTargetSummary);
  const popover = useCallback((close: () => void) => <TargetPopover close={close} />, []);
  return useMemo(() => ({ summary, popover }), [summary, popover]);
}
