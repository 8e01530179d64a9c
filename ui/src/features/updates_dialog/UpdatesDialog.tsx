// The updates dialog: update policy, online check, download and install with progress, restart,
// and the offline check of an installer against its detached signature. Its state lives in the
// store (kept while closed); every control runs a registered action. Release notes and every text
// from the back end are shown as plain text.

import { ArrowRight, CircleCheck, Download, FileCheck, RefreshCw, ShieldCheck, TriangleAlert, X } from "lucide-react";
import { useId, useRef } from "react";

import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import { isCapturing } from "../../core/reasons.ts";
import { downloadFraction, formatDownloadProgress, kAppIdentifier } from "../../model/updates/update_policy.ts";
import type { UpdateMode } from "../../model/updates/update_policy.ts";
import { ActionButton } from "../../widgets/ActionButton.tsx";
import { Dialog } from "../../widgets/Dialog.tsx";
import "./updates_dialog.css";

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

export function UpdatesDialog() {
  const open = useAppState((s) => s.dialogs.updates);
  return open ? <OpenUpdatesDialog /> : null;
}

function OpenUpdatesDialog() {
  const isDesktopShell = useServices().bridge.isDesktopShell;
  const u = useAppState((s) => s.updates);
  const capturing = useAppState(isCapturing);
  const close = useAction("updates-close");
  const check = useAction("updates-check");
  const download = useAction("updates-download");
  const restart = useAction("updates-restart");
  const verify = useAction("updates-verify");
  const setPaths = useAction("updates-paths");
  const closeRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const installerId = useId();
  const sigId = useId();

  const setPath = (key: "installerPath" | "sigPath", value: string): void => void setPaths.run({ [key]: value });

  const progress = u.progress;
  return (
    <Dialog
      label="Software Updates & Air-Gapped Maintenance"
      onClose={close.run}
      initialFocus={closeRef}
      backdropClassName="modal-backdrop updates-backdrop"
      className="modal-container updates-dialog"
    >
      <header className="modal-header updates-header">
        <RefreshCw size={18} aria-hidden="true" className="updates-header-icon" />
        <div className="updates-header-text">
          <h2 id={titleId} className="updates-title">
            Software Updates &amp; Maintenance
          </h2>
          <p className="updates-subtitle">Air-gapped verification &amp; release management</p>
        </div>
        <button
          ref={closeRef}
          type="button"
          className="btn btn-icon"
          aria-label="Close"
          title="Close"
          onClick={close.run}
        >
          <X size={18} aria-hidden="true" />
        </button>
      </header>

      <div className="modal-body updates-body">
        {!isDesktopShell && (
          <p className="updates-note updates-note-warn">
            <TriangleAlert size={15} aria-hidden="true" />
            <span>
              This page is running as a browser preview. Installing updates and verifying offline installers work only
              in the Celqor desktop application.
            </span>
          </p>
        )}
        {capturing && (
          <p className="updates-note updates-note-warn">
            <TriangleAlert size={15} aria-hidden="true" />
            <span>
              Target capture or live acquisition is currently running. Updates and checks are blocked during live
              capture to guarantee zero profiling jitter or stream interruption.
            </span>
          </p>
        )}

        <section className="updates-section" aria-labelledby={`${titleId}-policy`}>
          <h3 id={`${titleId}-policy`} className="control-label">
            Update Policy &amp; Phone-Home Guarantee
          </h3>
          <div className="updates-modes">
            {MODE_CARDS.map((card) => (
              <ModeCard key={card.mode} {...card} current={u.policy.mode === card.mode} />
            ))}
          </div>
        </section>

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
              {u.checking ? "Checking..." : "Check for Updates"}
            </ActionButton>
          </div>
          <OutcomeMessages success={u.status} error={u.error} />

          {u.info !== null && !u.installed && (
            <div className="updates-release">
              <p className="updates-version">
                Version v{u.info.version} Available
                {u.info.date && <span className="updates-date"> · {u.info.date}</span>}
              </p>
              {u.info.body && (
                <pre className="updates-notes" tabIndex={0} aria-label="Release notes">
                  {u.info.body}
                </pre>
              )}
              {u.downloading && progress !== null && (
                <div className="updates-progress">
                  <p className="updates-line">
                    Downloading payload...{" "}
                    <span className="num">{formatDownloadProgress(progress.downloaded, progress.total)}</span>
                  </p>
                  <div
                    className="updates-bar"
                    role="progressbar"
                    aria-label="Download progress"
                    aria-valuemin={0}
                    aria-valuemax={100}
                    aria-valuenow={Math.round(downloadFraction(progress.downloaded, progress.total) * 100)}
                  >
                    <div
                      className="updates-bar-fill"
                      style={{ width: `${downloadFraction(progress.downloaded, progress.total) * 100}%` }}
                    />
                  </div>
                </div>
              )}
              <ActionButton action={download} className="btn btn-primary">
                <Download size={14} aria-hidden="true" />
                {u.downloading ? "Downloading & Verifying..." : "Download & Install Update"}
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
      </div>

      <footer className="updates-footer">
        <span className="dim">
          Identifier: <span className="mono">{kAppIdentifier}</span>
        </span>
        <button type="button" className="btn btn-secondary" onClick={close.run}>
          Close
        </button>
      </footer>
    </Dialog>
  );
}
