// The page header: brand, the Open / Target / More menus, capture and live, units, theme, palette
// and export, and the status row. Which menu is open is the state's; every control runs a
// registered action.

import { Download, Ellipsis, FolderOpen, Moon, Play, Search, Square, Sun, Cable } from "lucide-react";
import { useCallback, useRef } from "react";
import type { ReactNode } from "react";

import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import type { BoundAction } from "../../app/hooks.ts";
import { selectSymbolCount } from "../../core/selectors.ts";
import type { TopBarMenu } from "../../core/state.ts";
import { BrandIcon } from "./BrandIcon.tsx";
import { ActionButton } from "../../widgets/ActionButton.tsx";
import { isHardware } from "./selectors.ts";
import { StatusRow } from "./StatusRow.tsx";
import { Menu, MoreMenuItems, OpenMenuItems } from "./TopBarMenus.tsx";
import type { MenuState } from "./TopBarMenus.tsx";
import "./topbar.css";

export interface TopBarProps {
  /** The Target menu's content and its trigger summary, when the target panel is available. */
  target?: { summary: string; popover: (close: () => void) => ReactNode };
}

export function TopBar({ target }: TopBarProps) {
  const open = useAppState((s) => s.dialogs.menu);
  const showMenu = useAction("topbar-menu").run;
  const setOpen = useCallback((menu: TopBarMenu | null) => void showMenu(menu), [showMenu]);
  const headerRef = useRef<HTMLElement>(null);
  const close = useCallback(() => setOpen(null), [setOpen]);
  const menus: MenuState = { open, setOpen, header: headerRef };

  const hardware = useAppState(isHardware);
  const live = useAppState((s) => s.target.live);
  const unit = useAppState((s) => s.settings.unit);
  const theme = useAppState((s) => s.settings.theme);
  const symbolCount = useAppState(selectSymbolCount);
  const updateAvailable = useAppState((s) => s.updates.available);

  const actions = {
    capture: useAction("capture"),
    live: useAction("live-toggle"),
    theme: useAction("theme-toggle"),
    palette: useAction("palette"),
    exportDialog: useAction("export-dialog-open"),
    unitCycles: useAction("set-unit-cycles"),
    unitUs: useAction("set-unit-us"),
    unitMs: useAction("set-unit-ms"),
  };
  const isDesktopShell = useServices().bridge.isDesktopShell;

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
            <OpenMenuItems close={close} isDesktopShell={isDesktopShell} />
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
            <MoreMenuItems close={close} updateAvailable={updateAvailable} />
          </Menu>
        </div>
      </div>
      <StatusRow hardware={hardware} isDesktopShell={isDesktopShell} symbolCount={symbolCount} />
    </header>
  );
}
