// The page header: brand, the Open / Target / More menus, capture and live, units, theme, palette
// and export, and the status row. Its only own state is which menu is open; every control runs a
// registered action.

import { ChevronDown, Download, Ellipsis, FolderOpen, Moon, Play, Search, Square, Sun, Cable } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { FocusEvent, KeyboardEvent as ReactKeyboardEvent, ReactNode } from "react";

import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import type { BoundAction } from "../../app/hooks.ts";
import { selectSymbolCount } from "../../core/selectors.ts";
import { isBusy } from "../../core/reasons.ts";
import type { AppState } from "../../core/state.ts";
import { isHardwareTransport } from "../../model/target/transports.ts";
import { BrandIcon } from "./BrandIcon.tsx";
import { StatusRow } from "./StatusRow.tsx";
import "./topbar.css";

type MenuId = "open" | "target" | "more";

const isHardware = (s: AppState): boolean => isHardwareTransport(s.target.transport);

/** A button in a menu: closes the menu, then runs the action. Hidden when the action is not offered. */
function MenuItem({ action, close, children }: { action: BoundAction; close: () => void; children?: ReactNode }) {
  if (!action.visible) return null;
  return (
    <button
      type="button"
      className="menu-item"
      disabled={action.disabledReason !== null}
      title={action.disabledReason ?? undefined}
      onClick={() => {
        close();
        action.run();
      }}
    >
      {children ?? action.title}
    </button>
  );
}

function Menu(props: {
  id: MenuId;
  open: MenuId | null;
  setOpen: (id: MenuId | null) => void;
  label: ReactNode;
  ariaLabel?: string;
  icon: ReactNode;
  children: ReactNode;
}) {
  const triggerRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const isOpen = props.open === props.id;
  const popoverId = `toolbar-${props.id}`;

  useEffect(() => {
    if (!isOpen) return;
    const first = popoverRef.current?.querySelector<HTMLElement>(
      "button:not(:disabled), select:not(:disabled), input:not(:disabled)",
    );
    first?.focus();
  }, [isOpen]);

  const onKeyDown = (event: ReactKeyboardEvent): void => {
    if (event.key === "Escape" && isOpen) {
      event.stopPropagation();
      props.setOpen(null);
      triggerRef.current?.focus();
    }
  };

  return (
    <div className="toolbar-menu" onKeyDown={onKeyDown}>
      <button
        ref={triggerRef}
        type="button"
        className="btn btn-secondary"
        aria-expanded={isOpen}
        aria-controls={popoverId}
        aria-label={props.ariaLabel}
        onClick={() => props.setOpen(isOpen ? null : props.id)}
      >
        {props.icon}
        {props.label}
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {isOpen && (
        <div className="toolbar-popover" id={popoverId} ref={popoverRef}>
          {props.children}
        </div>
      )}
    </div>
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

  // A pointer press outside the header closes the open menu.
  useEffect(() => {
    if (open === null) return;
    const onPointerDown = (event: PointerEvent): void => {
      if (!headerRef.current?.contains(event.target as Node)) setOpen(null);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  const onBlur = (event: FocusEvent): void => {
    // A control that becomes disabled while focused (a menu's fields during a target operation)
    // loses the focus to nowhere: that is no move away from the menu.
    if (event.relatedTarget === null && (event.target as HTMLElement).matches(":disabled")) return;
    if (open !== null && !headerRef.current?.contains(event.relatedTarget as Node | null)) setOpen(null);
  };

  const units: [BoundAction, string, string, string][] = [
    [actions.unitCycles, "cycles", "cyc", "Show raw cycles (c)"],
    [actions.unitUs, "us", "µs", "Show microseconds (µs)"],
    [actions.unitMs, "ms", "ms", "Show milliseconds (ms)"],
  ];

  return (
    <header className="topbar" ref={headerRef} onBlur={onBlur}>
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
          <Menu id="open" open={open} setOpen={setOpen} label="Open" icon={<FolderOpen size={15} aria-hidden="true" />}>
            <div role="group" aria-label="Open files" className="menu-group">
              <MenuItem action={actions.openSnapshot} close={close} />
              <MenuItem action={actions.openTimeline} close={close} />
              <MenuItem action={actions.openSymbols} close={close} />
              <MenuItem action={actions.watchSnapshot} close={close} />
              <MenuItem action={actions.watchElf} close={close} />
              <p className="toolbar-hint">
                {isDesktopShell
                  ? "Auto-reload stable disk changes every second. Invalid writes preserve the last valid data."
                  : "Disk auto-reload is available in the desktop app. Browser file imports are manual."}
              </p>
              <MenuItem action={actions.openStatic} close={close} />
              <MenuItem action={actions.openWorkspace} close={close} />
              {busy && <p className="toolbar-hint">Wait for the current operation before opening another file.</p>}
              <p className="toolbar-hint">Or drop files anywhere in the workspace.</p>
            </div>
          </Menu>

          {target && (
            <Menu
              id="target"
              open={open}
              setOpen={setOpen}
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

          {actions.palette.visible && (
            <button
              type="button"
              className="btn btn-icon"
              aria-label="Command palette (Ctrl+K)"
              title="Command palette (Ctrl+K)"
              onClick={actions.palette.run}
            >
              <Search size={16} aria-hidden="true" />
            </button>
          )}

          {actions.exportDialog.visible && (
            <button
              type="button"
              className="btn btn-secondary"
              aria-label="Export..."
              title="Export telemetry, metrics, reports, or visualizers"
              onClick={actions.exportDialog.run}
            >
              <Download size={15} aria-hidden="true" />
              Export...
            </button>
          )}

          <Menu
            id="more"
            open={open}
            setOpen={setOpen}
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
              <MenuItem action={actions.saveWorkspace} close={close}>
                Save workspace (.profproj)
              </MenuItem>
              <MenuItem action={actions.demo} close={close}>
                {actions.demo.title.startsWith("Clear") ? "Clear Demo" : "Load Demo"}
              </MenuItem>
              <MenuItem action={actions.exportDialog} close={close}>
                <Download size={14} aria-hidden="true" /> Export Telemetry &amp; Reports...
              </MenuItem>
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
              <MenuItem action={actions.updates} close={close}>
                Check for Updates...
                {updateAvailable && <span className="badge badge-info update-badge">v{updateAvailable} available</span>}
              </MenuItem>
            </div>
          </Menu>
        </div>
      </div>
      <StatusRow hardware={hardware} isDesktopShell={isDesktopShell} symbolCount={symbolCount} />
    </header>
  );
}
