// The serial link's section of the Target menu: baud rate, port with its refresh, the note when no
// port is listed, the probe detected on the chosen port, and the Connect button.

import { RefreshCw } from "lucide-react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { kBaudRates } from "../../model/target/transports.ts";
import type { LinkedTransportSpec } from "../../model/target/transports.ts";
import { ConnectButton, Field, MenuButton, SelectInput } from "./TargetFields.tsx";
import type { Press } from "./TargetFields.tsx";
import { linkSettingsLocked, noPortsListed, probeHint, selectPortOptions, selectSelectedPort } from "./selectors.ts";
import type { SelectOption } from "./selectors.ts";

const baudFormat = new Intl.NumberFormat();
const kBaudOptions: readonly SelectOption[] = kBaudRates.map((b) => ({ value: b, label: baudFormat.format(b) }));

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
  const options = useAppState(selectPortOptions);
  const portName = useAppState((s) => s.target.portName);
  const locked = useAppState(linkSettingsLocked);
  const noPorts = useAppState((s) => noPortsListed(s, isDesktopShell));
  const refresh = useAction("ports-refresh");
  const setBaud = useAction("target-baud");
  const setPort = useAction("target-port");
  const onBaud = (value: string): void => void setBaud.run(Number(value));
  const onPort = (value: string): void => void setPort.run(value);
  return (
    <>
      <Field id="serial-baud" label="Baud rate · 8N1">
        <SelectInput id="serial-baud" value={baudRate} options={kBaudOptions} disabled={locked} onChange={onBaud} />
      </Field>
      <Field id="serial-port" label="Serial port">
        <div className="target-port-row">
          <SelectInput id="serial-port" value={portName} options={options} disabled={locked} onChange={onPort} />
          <MenuButton action={refresh} press={press} className="btn btn-icon" label="Refresh serial ports">
            <RefreshCw size={15} aria-hidden="true" />
          </MenuButton>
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
