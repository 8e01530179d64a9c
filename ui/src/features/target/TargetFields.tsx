// The Target menu's sections: the transport select, the TCP link's endpoint with its Connect button,
// and the commands of an open link; and the field, select, button and Connect button that the serial
// link's section (SerialFields.tsx) shares. A section is a fragment of the menu's group, whose direct
// children the menu's styles lay out.

import type { ReactNode } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { isTransportId, kTransports } from "../../model/target/transports.ts";
import type { LinkedTransportSpec, TcpTransportSpec, TransportId } from "../../model/target/transports.ts";
import { connectText, endpointHint, linkSettingsLocked } from "./selectors.ts";
import type { SelectOption } from "./selectors.ts";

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

export function SelectInput({
  id,
  value,
  options,
  disabled,
  onChange,
}: {
  id: string;
  value: string | number;
  options: readonly SelectOption[];
  disabled: boolean;
  onChange: (value: string) => void;
}) {
  return (
    <select
      id={id}
      className="select-input"
      value={value}
      disabled={disabled}
      onChange={(e) => onChange(e.target.value)}
    >
      {options.map((o) => (
        <option key={o.value} value={o.value} disabled={o.disabled}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

/** A button of the menu for an action: disabled while the action cannot run, closing the menu before it runs. */
export function MenuButton({
  action,
  press,
  className,
  label,
  children,
}: {
  action: { disabledReason: string | null; run(): void };
  press: Press;
  className: string;
  /** The accessible name and tooltip, for a button that shows an icon alone. */
  label?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={className}
      aria-label={label}
      title={label}
      disabled={action.disabledReason !== null}
      onClick={press(action.run)}
    >
      {children}
    </button>
  );
}

const kTransportOptions: readonly SelectOption[] = kTransports.map((t) => ({
  value: t.id,
  label: t.label,
  disabled: t.disabled,
}));

export function TransportField({ transport }: { transport: TransportId }) {
  const choose = useAction("transport-choose");
  const onChange = (value: string): void => {
    if (isTransportId(value) && value !== transport) choose.run(value);
  };
  return (
    <Field id="target-transport" label="Transport">
      <SelectInput
        id="target-transport"
        value={transport}
        options={kTransportOptions}
        disabled={choose.disabledReason !== null}
        onChange={onChange}
      />
    </Field>
  );
}

export function ConnectButton({ spec, press }: { spec: LinkedTransportSpec; press: Press }) {
  const connect = useAction("target-connect");
  const connected = useAppState((s) => s.target.connected);
  return (
    <MenuButton action={connect} press={press} className="btn btn-primary target-connect">
      {connectText(spec, connected)}
    </MenuButton>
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
      <MenuButton action={status} press={press} className="btn btn-secondary">
        Query Status
      </MenuButton>
      <div className="target-danger">
        <p className="toolbar-hint">Discards accumulated target measurements.</p>
        <MenuButton action={reset} press={press} className="btn btn-warning">
          Reset Hardware Counters…
        </MenuButton>
      </div>
    </>
  );
}
