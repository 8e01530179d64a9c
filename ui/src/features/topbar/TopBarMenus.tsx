// The top bar's menus: one popover per menu, at most one open (the state's `dialogs.menu`), and the
// Open and More menus' entries. Presses and focus inside the header keep the open menu open.

import { Download } from "lucide-react";
import { useCallback } from "react";
import type { ReactNode, RefObject } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { isBusy } from "../../core/reasons.ts";
import type { TopBarMenu } from "../../core/state.ts";
import { ActionButton } from "../../widgets/ActionButton.tsx";
import { Popover } from "../../widgets/Popover.tsx";

/** The one open menu of the bar and the header, inside which presses and focus keep it open. */
export interface MenuState {
  open: TopBarMenu | null;
  setOpen: (id: TopBarMenu | null) => void;
  header: RefObject<HTMLElement | null>;
}

export function Menu(
  props: MenuState & {
    id: TopBarMenu;
    label: ReactNode;
    ariaLabel?: string;
    icon: ReactNode;
    children: ReactNode;
  },
) {
  const { id, setOpen } = props;
  const isOpen = props.open === id;
  const onOpenChange = useCallback((open: boolean) => setOpen(open ? id : null), [id, setOpen]);
  return (
    <Popover
      open={isOpen}
      onOpenChange={onOpenChange}
      trigger={
        <>
          {props.icon}
          {props.label}
        </>
      }
      triggerLabel={props.ariaLabel}
      id={`toolbar-${id}`}
      className="toolbar-popover"
      focusFirst
      boundary={props.header}
      closeOnFocusOut
    >
      {props.children}
    </Popover>
  );
}

/** The Open menu's entries; `close` closes the menu before an entry runs. */
export function OpenMenuItems({ close, isDesktopShell }: { close: () => void; isDesktopShell: boolean }) {
  const busy = useAppState(isBusy);
  const actions = {
    openSnapshot: useAction("open-snapshot"),
    openTimeline: useAction("open-timeline"),
    openSymbols: useAction("open-symbols"),
    watchSnapshot: useAction("watch-snapshot"),
    watchElf: useAction("watch-elf"),
    openStatic: useAction("open-static"),
    openWorkspace: useAction("open-workspace"),
  };
  return (
    <div role="group" aria-label="Open files" className="menu-group">
      <ActionButton action={actions.openSnapshot} className="menu-item" beforeRun={close} />
      <ActionButton action={actions.openTimeline} className="menu-item" beforeRun={close} />
      <ActionButton action={actions.openSymbols} className="menu-item" beforeRun={close} />
      <ActionButton action={actions.watchSnapshot} className="menu-item" beforeRun={close} />
      <ActionButton action={actions.watchElf} className="menu-item" beforeRun={close} />
      <p className="toolbar-hint">
        {isDesktopShell
          ? "Auto-reload stable disk changes every second. Invalid writes preserve the last valid data."
          : "Disk auto-reload is available in the desktop app. Browser file imports are manual."}
      </p>
      <ActionButton action={actions.openStatic} className="menu-item" beforeRun={close} />
      <ActionButton action={actions.openWorkspace} className="menu-item" beforeRun={close} />
      {busy && <p className="toolbar-hint">Wait for the current operation before opening another file.</p>}
      <p className="toolbar-hint">Or drop files anywhere in the workspace.</p>
    </div>
  );
}

/** The More menu's entries; `close` closes the menu before an entry runs. */
export function MoreMenuItems({ close, updateAvailable }: { close: () => void; updateAvailable: string | null }) {
  const demoLoaded = useAppState((s) => s.session.source === "DEMO");
  const salvage = useAppState((s) => s.target.salvage);
  const actions = {
    saveWorkspace: useAction("workspace-save"),
    demo: useAction("demo-toggle"),
    exportDialog: useAction("export-dialog-open"),
    salvage: useAction("salvage"),
    updates: useAction("check-updates"),
  };
  return (
    <div role="group" aria-label="More actions" className="menu-group">
      <p className="menu-section">Workspace &amp; Session</p>
      <ActionButton action={actions.saveWorkspace} className="menu-item" beforeRun={close}>
        Save workspace (.profproj)
      </ActionButton>
      <ActionButton action={actions.demo} className="menu-item" beforeRun={close}>
        {demoLoaded ? "Clear Demo" : "Load Demo"}
      </ActionButton>
      <ActionButton action={actions.exportDialog} className="menu-item" beforeRun={close}>
        <Download size={14} aria-hidden="true" /> Export Telemetry &amp; Reports...
      </ActionButton>
      <p className="menu-section">Settings &amp; Diagnostics</p>
      <button
        type="button"
        className="menu-item"
        aria-pressed={salvage}
        disabled={actions.salvage.disabledReason !== null}
        onClick={() => {
          close();
          actions.salvage.run();
        }}
      >
        Salvage: <span className={salvage ? "text-warning" : undefined}>{salvage ? "ON" : "OFF"}</span>
      </button>
      <p className="toolbar-hint">Salvage bypasses CRC errors for damaged captures.</p>
      <ActionButton action={actions.updates} className="menu-item" beforeRun={close}>
        Check for Updates...
        {updateAvailable && <span className="badge badge-info update-badge">v{updateAvailable} available</span>}
      </ActionButton>
    </div>
  );
}
