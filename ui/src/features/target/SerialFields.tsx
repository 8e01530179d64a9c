// The serial link's section of the Target menu: baud rate, port with its refresh, the note when no
// port is listed, the probe detected on the chosen port, and the Connect button.

import { RefreshCw } from "lucide-react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { kBaudRates } from "../../model/target/transports.ts";
import type { LinkedTransportSpec } from "../../model/target/transports.ts";
import { ConnectButton, Field } from "./TargetFields.tsx";
import type { Press } from "./TargetFields.tsx";
import { linkSettingsLocked, noPortsListed, probeHint, selectSelectedPort } from "./selectors.ts";

const baudFormat = new Intl.NumberFormat();

function ProbeHintLine({ isDesktopShell }: { isDesktopShell: boolean }) {
  const port = useAppState(selectSelectedPort);
  const hint = probeHint(port, isDesktopShell);
  if (!hint) return null;
  return (
    <p className="toolbar-hint target-probe" data-testid="detected-probe-hint">
      Auto-detected <strong>{hint.type}</strong>
      {hint.details}
    </p>
  );
}

export function SerialFields({
  spec,
  isDesktopShell,
  press,
}: {
  spec: LinkedTransportSpec;
  isDesktopShell: boolean;
  press: Press;
}) {
  const baudRate = useAppState((s) => s.target.baudRate);
  const ports = useAppState((s) => s.target.ports);
  const portName = useAppState((s) => s.target.portName);
  const locked = useAppState(linkSettingsLocked);
  const noPorts = useAppState((s) => noPortsListed(s, isDesktopShell));
  const refresh = useAction("ports-refresh");
  const setBaud = useAction("target-baud");
  const setPort = useAction("target-port");
  return (
    <>
      <Field id="serial-baud" label="Baud rate · 8N1">
        <select
          id="serial-baud"
          className="select-input"
          value={baudRate}
          disabled={locked}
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
            disabled={locked}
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
      {noPorts && (
        <p className="toolbar-hint">No serial ports are listed. Attach your target and use Refresh serial ports.</p>
      )}
      <ProbeHintLine isDesktopShell={isDesktopShell} />
      <ConnectButton spec={spec} press={press} />
    </>
  );
}
