// The snapshot history: the kept runs of the session as cards, with keep, clear and automatic
// retention. Thin: every change goes through the callbacks to the root component, which applies the
// session operations and sets the status line.

import { recordCount } from "../../model/formats/record_table.ts";
import { canKeepCurrentRun, kHistoryLimit, kRunLabelMaxLength } from "../../model/session/session_store.ts";
import type { RunEntry, SessionStore } from "../../model/session/session_store.ts";

export interface HistoryPanelActions {
  onSelect(id: number, asBaseline: boolean): void;
  onRename(id: number, label: string): void;
  onRemove(id: number): void;
  onKeep(): void;
  onAutoRetainChange(enabled: boolean): void;
  /** Asks for confirmation itself before clearing. */
  onClear(): void;
}

export interface HistoryPanelProps extends HistoryPanelActions {
  session: SessionStore;
  /** Live capture, a target operation or an import is under way. */
  disabled: boolean;
}

const grouping = new Intl.NumberFormat();

function RunCard({ run, session, disabled, onSelect, onRename, onRemove }: { run: RunEntry } & HistoryPanelProps) {
  const isCurrent = session.currentDump === run.dump;
  const isBaseline = session.baselineDump === run.dump;
  return (
    <article className="history-card">
      <div className="dim">
        Run {run.id} · {run.source}
      </div>
      <input
        className="text-input"
        type="text"
        value={run.label}
        maxLength={kRunLabelMaxLength}
        aria-label={`Run ${run.id} label`}
        disabled={disabled}
        onChange={(event) => onRename(run.id, event.target.value)}
      />
      <div className="dim">
        {grouping.format(recordCount(run.dump))} records · {grouping.format(run.dump.header.frequency)} Hz
        {run.dump.crcValid ? null : <span className="text-danger"> · CRC FAILED</span>}
      </div>
      <div className="history-actions">
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          aria-pressed={isCurrent}
          disabled={disabled}
          onClick={() => onSelect(run.id, false)}
        >
          {isCurrent ? "Current" : "View"}
        </button>
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          aria-pressed={isBaseline}
          disabled={disabled}
          onClick={() => onSelect(run.id, true)}
        >
          {isBaseline ? "Baseline" : "Use as baseline"}
        </button>
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          aria-label={`Remove run ${run.id} from history`}
          title="Remove from history only; loaded current and baseline remain."
          disabled={disabled}
          onClick={() => onRemove(run.id)}
        >
          Remove
        </button>
      </div>
    </article>
  );
}

export function HistoryPanel(props: HistoryPanelProps) {
  const { session, disabled, onKeep, onClear, onAutoRetainChange } = props;
  const history = session.history;
  return (
    <section className="panel" aria-label="Snapshot history">
      <header className="panel-header">
        <div>
          <h2 className="panel-title">
            Snapshot History ({history.length}/{kHistoryLimit})
          </h2>
          <p className="panel-subtitle">
            Keep runs to inspect or compare later. Session only; reload or Reset Demo clears history.
          </p>
        </div>
        <div className="history-actions">
          <button
            type="button"
            className="btn btn-primary"
            disabled={disabled || !canKeepCurrentRun(session)}
            onClick={onKeep}
          >
            Keep current run
          </button>
          <button
            type="button"
            className="btn btn-secondary"
            disabled={disabled || history.length === 0}
            onClick={onClear}
          >
            Clear history
          </button>
        </div>
      </header>
      <div className="history-options">
        <label>
          <input
            type="checkbox"
            checked={session.autoRetain}
            disabled={disabled}
            onChange={(event) => onAutoRetainChange(event.target.checked)}
          />{" "}
          Automatically retain new captures and imports
        </label>
        <p className="dim">
          {session.autoRetain
            ? `Auto-retain is on: the oldest run rolls off after ${kHistoryLimit} runs. Existing captures are not added retroactively.`
            : `Manual retention: captures are not kept unless you choose Keep current run. At ${kHistoryLimit} runs, remove one to make space.`}
        </p>
        <p className="dim">
          Removing or clearing entries leaves the loaded current snapshot and baseline unchanged.
          {disabled ? " Stop acquisition before changing history." : null}
        </p>
      </div>
      {history.length === 0 ? (
        <div className="history-empty">
          <h3 className="panel-title">No runs kept yet</h3>
          <p className="dim">Load or capture a real PROF-BIN snapshot, then choose Keep current run.</p>
          <p className="dim">Choose View to inspect a kept run, or Use as baseline to open Compare.</p>
        </div>
      ) : (
        <div className="history-grid">
          {history.map((run) => (
            <RunCard key={run.id} run={run} {...props} />
          ))}
        </div>
      )}
    </section>
  );
}
