// The Target menu: transport, serial port and baud rate or TCP endpoint, connect and disconnect,
// and, while connected, the status query and the counter reset. Every field edit and button runs an
// action; a button closes the menu before its action runs.

import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef } from "react";
import type { FocusEvent, ReactNode } from "react";

import { isBusy } from "../../core/reasons.ts";
import type { AppState } from "../../core/state.ts";
import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import { detectProbeType, usbIdsText } from "../../model/target/ports.ts";
import {
  isHardwareTransport,
  isSerialTransport,
  isTcpTransport,
  isTransportId,
  kBaudRates,
  kRttDefaultEndpoint,
  kTcpDefaultEndpoint,
  kTransports,
  targetSummary,
} from "../../model/target/transports.ts";
import "./target.css";

const baudFormat = new Intl.NumberFormat();

function selectSelectedPort(s: AppState) {
  return s.target.ports.find((p) => p.name === s.target.portName) ?? null;
}

function ProbeHint({ isDesktopShell }: { isDesktopShell: boolean }) {
  const port = useAppState(selectSelectedPort);
  if (!port || !isDesktopShell) return null;
  const type = detectProbeType(port);
  if (!type) return null;
  const ids = usbIdsText(port);
  return (
    <p className="toolbar-hint target-probe" data-testid="detected-probe-hint">
      Auto-detected <strong>{type}</strong>
      {ids ? ` ${ids}` : ""}
      {port.serialNumber ? ` · SN ${port.serialNumber}` : ""}
    </p>
  );
}

function Field({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <div className="target-field">
      <label className="control-label" htmlFor={id}>
        {label}
      </label>
      {children}
    </div>
  );
}

export function TargetPopover({ close }: { close: () => void }) {
  const services = useServices();
  const isDesktopShell = services.bridge.isDesktopShell;
  const transport = useAppState((s) => s.target.transport);
  const endpoint = useAppState((s) => s.target.endpoint);
  const baudRate = useAppState((s) => s.target.baudRate);
  const ports = useAppState((s) => s.target.ports);
  const portName = useAppState((s) => s.target.portName);
  const connected = useAppState((s) => s.target.connected);
  const busy = useAppState(isBusy);
  const connect = useAction("target-connect");
  const refresh = useAction("ports-refresh");
  const status = useAction("target-status");
  const reset = useAction("target-reset");
  const chooseTransport = useAction("transport-choose");
  const setEndpoint = useAction("target-endpoint");
  const setBaud = useAction("target-baud");
  const setPort = useAction("target-port");

  // Fields are disabled while an operation runs, which drops the focus; give it back afterwards.
  const groupRef = useRef<HTMLDivElement>(null);
  const lostFocus = useRef(false);
  const onBlur = (event: FocusEvent): void => {
    if (event.relatedTarget === null && (event.target as HTMLElement).matches(":disabled")) lostFocus.current = true;
  };
  useEffect(() => {
    if (busy || !lostFocus.current) return;
    lostFocus.current = false;
    if (document.activeElement === null || document.activeElement === document.body) {
      groupRef.current
        ?.querySelector<HTMLElement>("select:not(:disabled), input:not(:disabled), button:not(:disabled)")
        ?.focus();
    }
  }, [busy]);

  const serial = isSerialTransport(transport);
  const tcp = isTcpTransport(transport);
  const hardware = isHardwareTransport(transport);
  const press = (run: () => void) => () => {
    close();
    run();
  };

  const onTransport = (value: string): void => {
    if (isTransportId(value) && value !== transport) chooseTransport.run(value);
  };

  const connectDisabled = connect.disabledReason !== null;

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
      <Field id="target-transport" label="Transport">
        <select
          id="target-transport"
          className="select-input"
          value={transport}
          disabled={chooseTransport.disabledReason !== null}
          onChange={(e) => onTransport(e.target.value)}
        >
          {kTransports.map((t) => (
            <option key={t.id} value={t.id} disabled={t.disabled}>
              {t.label}
            </option>
          ))}
        </select>
      </Field>

      {serial && (
        <>
          <Field id="serial-baud" label="Baud rate · 8N1">
            <select
              id="serial-baud"
              className="select-input"
              value={baudRate}
              disabled={connected || busy}
              onChange={(e) => {
                void setBaud.run(Number(e.target.value));
              }}
            >
              {kBaudRates.map((b) => (
                <option key={b} value={b}>
                  {baudFormat.format(b)}
                </option>
              ))}
            </select>
          </Field>
          <Field id="serial-port" label="Serial port">
            <div className="target-port-row">
              <select
                id="serial-port"
                className="select-input"
                value={portName}
                disabled={connected || busy}
                onChange={(e) => {
                  void setPort.run(e.target.value);
                }}
              >
                <option value="">Select serial port</option>
                {ports.map((p) => (
                  <option key={p.name} value={p.name}>
                    {p.label}
                  </option>
                ))}
              </select>
              <button
                type="button"
                className="btn btn-icon"
                aria-label="Refresh serial ports"
                title="Refresh serial ports"
                disabled={refresh.disabledReason !== null}
                onClick={press(refresh.run)}
              >
                <RefreshCw size={15} aria-hidden="true" />
              </button>
            </div>
          </Field>
          {isDesktopShell && !busy && !connected && ports.length === 0 && (
            <p className="toolbar-hint">No serial ports are listed. Attach your target and use Refresh serial ports.</p>
          )}
          <ProbeHint isDesktopShell={isDesktopShell} />
          <button
            type="button"
            className="btn btn-primary target-connect"
            disabled={connectDisabled}
            onClick={press(connect.run)}
          >
            {connected ? "Disconnect" : "Connect COM"}
          </button>
        </>
      )}

      {tcp && (
        <>
          <Field
            id="tcp-endpoint"
            label={transport === "SEGGER_RTT" ? "RTT TCP server (host:port)" : "Target TCP endpoint (host:port)"}
          >
            <input
              id="tcp-endpoint"
              className="text-input"
              aria-label="Target endpoint"
              value={endpoint}
              placeholder={transport === "SEGGER_RTT" ? kRttDefaultEndpoint : kTcpDefaultEndpoint}
              spellCheck={false}
              autoComplete="off"
              disabled={connected || busy}
              onChange={(e) => {
                void setEndpoint.run(e.target.value);
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !connectDisabled) press(connect.run)();
              }}
            />
          </Field>
          <p className="toolbar-hint">
            {transport === "SEGGER_RTT"
              ? "Default 127.0.0.1:19021 (JLinkGDBServer / JLinkRTTLogger / OpenOCD RTT server)."
              : "Default 127.0.0.1:4567 (talmerin / Renode / QEMU)."}
          </p>
          <button
            type="button"
            className="btn btn-primary target-connect"
            disabled={connectDisabled}
            onClick={press(connect.run)}
          >
            {connected ? "Disconnect" : transport === "SEGGER_RTT" ? "Connect RTT" : "Connect TCP"}
          </button>
        </>
      )}

      {hardware && connected && (
        <>
          <button
            type="button"
            className="btn btn-secondary"
            disabled={status.disabledReason !== null}
            onClick={press(status.run)}
          >
            Query Status
          </button>
          <div className="target-danger">
            <p className="toolbar-hint">Discards accumulated target measurements.</p>
            <button
              type="button"
              className="btn btn-warning"
              disabled={reset.disabledReason !== null}
              onClick={press(reset.run)}
            >
              Reset Hardware Counters…
            </button>
          </div>
        </>
      )}

      {transport === "DEMO_RTOS" && (
        <p className="toolbar-hint">Simulator only. Select Serial, RTT, or TCP to capture hardware.</p>
      )}
    </div>
  );
}

/** The top bar's Target button: its summary text and the menu's content. */
export function useTargetMenu(): { summary: string; popover: (close: () => void) => ReactNode } {
  const summary = useAppState((s) =>
    targetSummary(s.target.transport, s.target.connected, s.target.portName, s.target.endpoint),
  );
  const popover = useCallback((close: () => void) => <TargetPopover close={close} />, []);
  return useMemo(() => ({ summary, popover }), [summary, popover]);
}
