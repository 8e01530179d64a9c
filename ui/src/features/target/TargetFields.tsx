// The Target menu's sections: the transport select, the TCP link's endpoint with its Connect button,
// and the commands of an open link; the field and the Connect button that the serial link's section
// (SerialFields.tsx) shares. A section is a fragment of the menu's group, whose direct children the
// menu's styles lay out.

import type { ReactNode } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { isTransportId, kTransports } from "../../model/target/transports.ts";
import type { LinkedTransportSpec, TcpTransportSpec, TransportId } from "../../model/target/transports.ts";
import { connectText, endpointHint, linkSettingsLocked } from "./selectors.ts";

/** Wraps a button's run: the menu closes before the action runs. */
export type Press = (run: () => void) => () => void;

export function Field({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <div className="target-field">
      <label className="control-label" htmlFor={id}>
        {label}
      </label>
      {children}
    </div>
  );
}

export function TransportField({ transport }: { transport: TransportId }) {
  const choose = useAction("transport-choose");
  const onChange = (value: string): void => {
    if (isTransportId(value) && value !== transport) choose.run(value);
  };
  return (
    <Field id="target-transport" label="Transport">
      <select
        id="target-transport"
        className="select-input"
        value={transport}
        disabled={choose.disabledReason !== null}
        onChange={(e) => onChange(e.target.value)}
      >
        {kTransports.map((t) => (
          <option key={t.id} value={t.id} disabled={t.disabled}>
            {t.label}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function ConnectButton({ spec, press }: { spec: LinkedTransportSpec; press: Press }) {
  const connect = useAction("target-connect");
  const connected = useAppState((s) => s.target.connected);
  return (
    <button
      type="button"
      className="btn btn-primary target-connect"
      disabled={connect.disabledReason !== null}
      onClick={press(connect.run)}
    >
      {connectText(spec, connected)}
    </button>
  );
}

export function TcpFields({ spec, press }: { spec: TcpTransportSpec; press: Press }) {
  const endpoint = useAppState((s) => s.target.endpoint);
  const locked = useAppState(linkSettingsLocked);
  const connect = useAction("target-connect");
  const setEndpoint = useAction("target-endpoint");
  return (
    <>
      <Field id="tcp-endpoint" label={spec.endpointLabel}>
        <input
          id="tcp-endpoint"
          className="text-input"
          aria-label="Target endpoint"
          value={endpoint}
          placeholder={spec.defaultEndpoint}
          spellCheck={false}
          autoComplete="off"
          disabled={locked}
          onChange={(e) => {
            void setEndpoint.run(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && connect.disabledReason === null) press(connect.run)();
          }}
        />
      </Field>
      <p className="toolbar-hint">{endpointHint(spec)}</p>
      <ConnectButton spec={spec} press={press} />
    </>
  );
}

/** The commands of an open link: the status query and the counter reset. */
export function LinkCommands({ press }: { press: Press }) {
  const status = useAction("target-status");
  const reset = useAction("target-reset");
  return (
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
  );
}
