// The updates dialog's sections: the update policy's mode cards, the release channel with the check,
// the offered release and its download, and the offline bundle's signature check.

import { ArrowRight, CircleCheck, Download, FileCheck, RefreshCw, ShieldCheck, TriangleAlert } from "lucide-react";
import { useId } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import type { UpdateMode } from "../../model/updates/update_policy.ts";
import { ActionButton } from "../../widgets/ActionButton.tsx";
import { downloadBar, offeredRelease } from "./selectors.ts";

const MODE_CARDS: readonly { mode: UpdateMode; title: string; line: string }[] = [
  { mode: "manual", title: "Manual (Default)", line: "Zero phone-home. Only checks when explicitly requested." },
  { mode: "auto", title: "Auto (Periodic)", line: "Checks once every 24h when idle. Never during capture." },
  { mode: "off", title: "Disabled (Off)", line: "Completely disabled. Ideal for strict classified environments." },
];

function ModeCard({ mode, title, line, current }: { mode: UpdateMode; title: string; line: string; current: boolean }) {
  const action = useAction(`updates-mode-${mode}`);
  return (
    <button type="button" className="updates-mode-card" aria-pressed={current} onClick={action.run}>
      <span className="updates-mode-title">{title}</span>
      <span className="updates-mode-line">{line}</span>
    </button>
  );
}

/** A step's outcome under its controls: the success line and the error (an alert), either absent. */
function OutcomeMessages({ success, error }: { success: string | null; error: string | null }) {
  return (
    <div aria-live="polite">
      {success !== null && (
        <p className="updates-message updates-success">
          <CircleCheck size={15} aria-hidden="true" />
          <span>{success}</span>
        </p>
      )}
      {error !== null && (
        <p className="updates-message updates-error" role="alert">
          <TriangleAlert size={15} aria-hidden="true" />
          <span>{error}</span>
        </p>
      )}
    </div>
  );
}

/** The policy's mode cards; `titleId` names the dialog's headings. */
export function PolicySection({ titleId }: { titleId: string }) {
  const mode = useAppState((s) => s.updates.policy.mode);
  return (
    <section className="updates-section" aria-labelledby={`${titleId}-policy`}>
      <h3 id={`${titleId}-policy`} className="control-label">
        Update Policy &amp; Phone-Home Guarantee
      </h3>
      <div className="updates-modes">
        {MODE_CARDS.map((card) => (
          <ModeCard key={card.mode} {...card} current={mode === card.mode} />
        ))}
      </div>
    </section>
  );
}

/** The release channel: the check, its outcome, the offered release with its download, the restart. */
export function ReleaseSection({ titleId }: { titleId: string }) {
  const u = useAppState((s) => s.updates);
  const check = useAction("updates-check");
  const download = useAction("updates-download");
  const restart = useAction("updates-restart");
  const release = offeredRelease(u);
  const bar = downloadBar(u);
  return (
    <section className="updates-panel" aria-labelledby={`${titleId}-channel`}>
      <div className="updates-channel-row">
        <div>
          <h3 id={`${titleId}-channel`} className="updates-panel-title">
            Remote Release Channel
          </h3>
          <p className="updates-line">
            Channel: <span className="mono">{u.policy.channel}</span>
          </p>
        </div>
        <ActionButton action={check} className="btn btn-primary">
          <RefreshCw size={14} aria-hidden="true" className={u.checking ? "updates-spin" : undefined} />
          {check.title}
        </ActionButton>
      </div>
      <OutcomeMessages success={u.status} error={u.error} />

      {release !== null && (
        <div className="updates-release">
          <p className="updates-version">
            Version v{release.version} Available
            {release.date && <span className="updates-date"> · {release.date}</span>}
          </p>
          {release.body && (
            <pre className="updates-notes" tabIndex={0} aria-label="Release notes">
              {release.body}
            </pre>
          )}
          {bar !== null && (
            <div className="updates-progress">
              <p className="updates-line">
                Downloading payload... <span className="num">{bar.text}</span>
              </p>
              <div
                className="updates-bar"
                role="progressbar"
                aria-label="Download progress"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={bar.percent}
              >
                <div className="updates-bar-fill" style={{ width: bar.width }} />
              </div>
            </div>
          )}
          <ActionButton action={download} className="btn btn-primary">
            <Download size={14} aria-hidden="true" />
            {download.title}
          </ActionButton>
        </div>
      )}

      {u.installed && (
        <div className="updates-release">
          <p className="updates-message updates-success">
            <CircleCheck size={15} aria-hidden="true" />
            <span>Update applied successfully.</span>
          </p>
          <button type="button" className="btn btn-primary" onClick={restart.run}>
            Restart Now
            <ArrowRight size={14} aria-hidden="true" />
          </button>
        </div>
      )}
    </section>
  );
}

/** The offline bundle: the installer's and the signature's paths, the check and its outcome. */
export function OfflineSection({ titleId }: { titleId: string }) {
  const u = useAppState((s) => s.updates);
  const verify = useAction("updates-verify");
  const setPaths = useAction("updates-paths");
  const installerId = useId();
  const sigId = useId();
  const setPath = (key: "installerPath" | "sigPath", value: string): void => void setPaths.run({ [key]: value });
  return (
    <section className="updates-panel" aria-labelledby={`${titleId}-offline`}>
      <h3 id={`${titleId}-offline`} className="updates-panel-title">
        <ShieldCheck size={16} aria-hidden="true" className="updates-shield" />
        Air-Gapped Offline Bundle Verification
      </h3>
      <p className="updates-line">
        For isolated networks without internet access. Verify offline installers using their detached Minisign
        cryptographic signature before execution.
      </p>
      <div className="updates-fields">
        <label className="control-label" htmlFor={installerId}>
          Installer Binary Path
        </label>
        <input
          id={installerId}
          className="text-input mono"
          placeholder="C:\updates\Celqor-Setup-1.0.1.exe"
          spellCheck={false}
          autoComplete="off"
          value={u.installerPath}
          onChange={(event) => setPath("installerPath", event.target.value)}
        />
        <label className="control-label" htmlFor={sigId}>
          Minisign Signature File (.sig)
        </label>
        <input
          id={sigId}
          className="text-input mono"
          placeholder="C:\updates\Celqor-Setup-1.0.1.exe.sig"
          spellCheck={false}
          autoComplete="off"
          value={u.sigPath}
          onChange={(event) => setPath("sigPath", event.target.value)}
        />
      </div>
      <button
        type="button"
        className="btn btn-secondary"
        disabled={verify.disabledReason !== null}
        onClick={verify.run}
      >
        <FileCheck size={14} aria-hidden="true" />
        Verify Signature
      </button>
      <OutcomeMessages success={u.offlineResult} error={u.offlineError} />
    </section>
  );
}
