// The page header: brand, the Open / Target / More menus, capture and live, units, theme, palette
// and export, and the status row. Its only own state is which menu is open; every control runs a
// registered action.

import { Download, Ellipsis, FolderOpen, Moon, Play, Search, Square, Sun, Cable } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ReactNode, RefObject } from "react";

import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import type { BoundAction } from "../../app/hooks.ts";
import { selectSymbolCount } from "../../core/selectors.ts";
import { isBusy } from "../../core/reasons.ts";
import type { AppState } from "../../core/state.ts";
import { isHardwareTransport } from "../../model/target/transports.ts";
import { BrandIcon } from "./BrandIcon.tsx";
import { ActionButton } from "../../widgets/ActionButton.tsx";
import { Popover } from "../../widgets/Popover.tsx";
import { StatusRow } from "./StatusRow.tsx";
import "./topbar.css";

type MenuId = "open" | "target" | "more";

const isHardware = (s: AppState): boolean => isHardwareTransport(s.target.transport);

/** The one open menu of the bar and the header, inside which presses and focus keep it open. */
interface MenuState {
  open: MenuId | null;
  setOpen: (id: MenuId | null) => void;
  header: RefObject<HTMLElement | null>;
}

function Menu(
  props: MenuState & {
    id: MenuId;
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

export interface TopBarProps {
  /** The Target menu's content and its trigger summary, when the target panel is available. */
  target?: { summary: string; popover: (close: () => void) => ReactNode };
}

export function TopBar({ target }: TopBarProps) {
  const [open, setOpen] = useState<MenuId | null>(null);
  const headerRef = useRef<HTMLElement>(null);
  const close = useCallback(() => setOpen(null), []);
  const menus: MenuState = { open, setOpen, header: headerRef };

  const busy = useAppState(isBusy);
  const hardware = useAppState(isHardware);
  const live = useAppState((s) => s.target.live);
  const unit = useAppState((s) => s.settings.unit);
  const theme = useAppState((s) => s.settings.theme);
  const salvage = useAppState((s) => s.target.salvage);
  const openTargetRequest = useAppState((s) => s.dialogs.openTargetRequest);
  const symbolCount = useAppState(selectSymbolCount);
  const updateAvailable = useAppState((s) => s.updates.available);

  const actions = {
    openSnapshot: useAction("open-snapshot"),
    openTimeline: useAction("open-timeline"),
    openSymbols: useAction("open-symbols"),
    watchSnapshot: useAction("watch-snapshot"),
    watchElf: useAction("watch-elf"),
    openStatic: useAction("open-static"),
    openWorkspace: useAction("open-workspace"),
    capture: useAction("capture"),
    live: useAction("live-toggle"),
    theme: useAction("theme-toggle"),
    palette: useAction("palette"),
    exportDialog: useAction("export-dialog-open"),
    saveWorkspace: useAction("workspace-save"),
    demo: useAction("demo-toggle"),
    salvage: useAction("salvage"),
    updates: useAction("check-updates"),
    unitCycles: useAction("set-unit-cycles"),
    unitUs: useAction("set-unit-us"),
    unitMs: useAction("set-unit-ms"),
  };
  const isDesktopShell = useServices().bridge.isDesktopShell;

  // Another part of the page asks for the target settings.
  const lastRequest = useRef(openTargetRequest);
  useEffect(() => {
    if (openTargetRequest > lastRequest.current && target) setOpen("target");
    lastRequest.current = openTargetRequest;
  }, [openTargetRequest, target]);

  const units: [BoundAction, string, string, string][] = [
    [actions.unitCycles, "cycles", "cyc", "Show raw cycles (c)"],
    [actions.unitUs, "us", "µs", "Show microseconds (µs)"],
    [actions.unitMs, "ms", "ms", "Show milliseconds (ms)"],
  ];

  return (
    <header className="topbar" ref={headerRef}>
      <div className="topbar-row">
        <div className="brand" title="Celqor">
          <BrandIcon />
          <span className="brand-maker">ORVIK</span>
          <span className="brand-sep" aria-hidden="true">
            /
          </span>
          <span className="brand-product">CELQOR</span>
          <span className="badge badge-info">v1.0</span>
        </div>

        <div className="topbar-controls">
          <Menu id="open" {...menus} label="Open" icon={<FolderOpen size={15} aria-hidden="true" />}>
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
          </Menu>

          {target && (
            <Menu
              id="target"
              {...menus}
              label={`Target: ${target.summary}`}
              icon={<Cable size={15} aria-hidden="true" />}
            >
              {target.popover(close)}
            </Menu>
          )}

          {hardware && actions.capture.visible && (
            <button
              type="button"
              className="btn btn-secondary"
              title="Capture one hardware snapshot"
              disabled={actions.capture.disabledReason !== null}
              onClick={actions.capture.run}
            >
              <Download size={15} aria-hidden="true" />
              Capture
            </button>
          )}

          {actions.live.visible && (
            <button
              type="button"
              className={`btn ${live ? "btn-danger" : "btn-primary"}`}
              disabled={!live && actions.live.disabledReason !== null}
              title={actions.live.disabledReason ?? undefined}
              onClick={actions.live.run}
            >
              {live ? <Square size={15} aria-hidden="true" /> : <Play size={15} aria-hidden="true" />}
              {live ? "Stop Capture" : "Live Capture"}
            </button>
          )}

          <div
            className="unit-group"
            role="group"
            aria-label="Timing display units"
            title="Select timing display units"
          >
            {units.map(([action, value, text, tooltip]) => (
              <button
                key={value}
                type="button"
                className={`btn btn-secondary btn-sm${unit === value ? " unit-btn-active" : ""}`}
                aria-pressed={unit === value}
                title={tooltip}
                onClick={action.run}
              >
                {text}
              </button>
            ))}
          </div>

          <button
            type="button"
            className="btn btn-icon"
            aria-label={actions.theme.title}
            title={actions.theme.title}
            onClick={actions.theme.run}
          >
            {theme === "dark" ? <Sun size={16} aria-hidden="true" /> : <Moon size={16} aria-hidden="true" />}
          </button>

          <ActionButton
            action={actions.palette}
            className="btn btn-icon"
            ariaLabel="Command palette (Ctrl+K)"
            tooltip="Command palette (Ctrl+K)"
          >
            <Search size={16} aria-hidden="true" />
          </ActionButton>

          <ActionButton
            action={actions.exportDialog}
            className="btn btn-secondary"
            ariaLabel="Export..."
            tooltip="Export telemetry, metrics, reports, or visualizers"
          >
            <Download size={15} aria-hidden="true" />
            Export...
          </ActionButton>

          <Menu
            id="more"
            {...menus}
            label={
              <>
                More
                {updateAvailable && <span className="update-marker" title={`Update v${updateAvailable} available`} />}
              </>
            }
            ariaLabel={updateAvailable ? `More actions (update v${updateAvailable} available)` : "More actions"}
            icon={<Ellipsis size={15} aria-hidden="true" />}
          >
            <div role="group" aria-label="More actions" className="menu-group">
              <p className="menu-section">Workspace &amp; Session</p>
              <ActionButton action={actions.saveWorkspace} className="menu-item" beforeRun={close}>
                Save workspace (.profproj)
              </ActionButton>
              <ActionButton action={actions.demo} className="menu-item" beforeRun={close}>
                {actions.demo.title.startsWith("Clear") ? "Clear Demo" : "Load Demo"}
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
          </Menu>
        </div>
      </div>
      <StatusRow hardware={hardware} isDesktopShell={isDesktopShell} symbolCount={symbolCount} />
    </header>
  );
}
