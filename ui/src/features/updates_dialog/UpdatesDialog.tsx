// The updates dialog: update policy, online check, download and install with progress, restart,
// and the offline check of an installer against its detached signature. Its state lives in the
// store (kept while closed); every control runs a registered action. Release notes and every text
// from the back end are shown as plain text.

import { RefreshCw, TriangleAlert, X } from "lucide-react";
import { useId, useRef } from "react";

import { useAction, useAppState, useServices } from "../../app/hooks.ts";
import { isCapturing } from "../../core/reasons.ts";
import { kAppIdentifier } from "../../model/updates/update_policy.ts";
import { Dialog } from "../../widgets/Dialog.tsx";
import { OfflineSection, PolicySection, ReleaseSection } from "./UpdatesSections.tsx";
import "./updates_dialog.css";

export function UpdatesDialog() {
  const open = useAppState((s) => s.dialogs.updates);
  return open ? <OpenUpdatesDialog /> : null;
}

function OpenUpdatesDialog() {
  const isDesktopShell = useServices().bridge.isDesktopShell;
  const capturing = useAppState(isCapturing);
  const close = useAction("updates-close");
  const closeRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();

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
        <PolicySection titleId={titleId} />
        <ReleaseSection titleId={titleId} />
        <OfflineSection titleId={titleId} />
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
