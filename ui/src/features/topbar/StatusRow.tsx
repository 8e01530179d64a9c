// The top bar's second row: state pill, status line, capture hint and progress, and badges.

import { Activity } from "lucide-react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { selectBuildVerification } from "../../core/selectors.ts";
import { captureProgressPercent } from "../../model/target/transports.ts";
import { buildBadgeClass, captureHint, pillText, statusAnnounced } from "./selectors.ts";

const numberFormat = new Intl.NumberFormat();

export function StatusRow(props: { hardware: boolean; isDesktopShell: boolean; symbolCount: number }) {
  const pill = useAppState(pillText);
  const status = useAppState((s) => s.feedback.status);
  const announced = useAppState(statusAnnounced);
  const hint = useAppState((s) => (props.hardware ? captureHint(s, props.isDesktopShell) : null));
  const progress = useAppState((s) => s.target.captureProgress);
  const watched = useAppState((s) => s.imports.watched);
  const salvage = useAppState((s) => s.target.salvage);
  const build = useAppState(selectBuildVerification);
  const unwatch = { snapshot: useAction("unwatch-snapshot"), elf: useAction("unwatch-elf") };
  const percent = captureProgressPercent(progress);
  const buildStyle = buildBadgeClass(build);

  return (
    <div className="status-row">
      <span className="status-pill">
        <Activity size={12} aria-hidden="true" />
        {pill}
      </span>
      <span className="status-text" aria-live={announced ? "polite" : "off"}>
        {status}
      </span>
      {hint && <span className="status-hint dim">{hint}</span>}
      {progress && (
        <span className="status-progress">
          <progress
            aria-label="Capture transfer progress"
            max={100}
            {...(percent === null ? {} : { value: percent })}
          />
          <span className="num">
            {numberFormat.format(progress.received)}
            {progress.expected !== null ? ` / ${numberFormat.format(progress.expected)}` : ""} B
          </span>
        </span>
      )}
      {props.symbolCount > 0 && <span className="badge badge-info">{props.symbolCount} symbols</span>}
      {(["snapshot", "elf"] as const).map((kind) => {
        const file = watched[kind];
        if (!file) return null;
        return (
          <span key={kind} className="badge badge-neutral watch-badge" title={file.path}>
            Watching {file.name}
            <button
              type="button"
              className="btn btn-sm btn-secondary"
              aria-label={`Stop watching ${kind}`}
              onClick={unwatch[kind].run}
            >
              Stop
            </button>
          </span>
        );
      })}
      {salvage && <span className="badge badge-danger">Salvage ON · CRC bypass</span>}
      <span className={`badge ${buildStyle}`} title={build.detail}>
        {build.label}
      </span>
    </div>
  );
}
