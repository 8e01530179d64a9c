// The export dialog: the seven formats as a radio group, the selected format's card, the file name
// and the Export button. Its choice lives in the store (kept while the page lives); the export itself
// runs through the "export-dialog-submit" action, which keeps the dialog open with the reason when
// the data is refused or the download fails.

import {
  Binary,
  Download,
  FileCode,
  FileSpreadsheet,
  FileText,
  Flame,
  LayoutTemplate,
  TriangleAlert,
  Waves,
  X,
} from "lucide-react";
import type { LucideIcon } from "lucide-react";
import { useId } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { selectExportRefusals } from "../../core/selectors.ts";
import { exportBaseName, sessionIdHex } from "../../model/exports/common.ts";
import {
  exportFormat,
  exportFormats,
  formatUnavailableReason,
  kStreamRequiredText,
  type ExportFormatId,
} from "../../model/exports/export_formats.ts";
import { Dialog } from "../../widgets/Dialog.tsx";
import "./export_dialog.css";

const kIcons: Record<ExportFormatId, LucideIcon> = {
  bin: Binary,
  csv: FileSpreadsheet,
  json: FileCode,
  html: LayoutTemplate,
  markdown: FileText,
  speedscope: Flame,
  perfetto: Waves,
};

/** The focus goes to the chosen format when it opens (else to the first control). */
const checkedFormat = (dialog: HTMLElement): HTMLElement | null =>
  dialog.querySelector<HTMLElement>("input[type=radio]:checked:not([disabled])");

export function ExportDialog() {
  const open = useAppState((s) => s.dialogs.exportDialog);
  return open ? <OpenExportDialog /> : null;
}

function OpenExportDialog() {
  const close = useAction("export-dialog-close");
  const chooseFormat = useAction("export-dialog-format");
  const editName = useAction("export-dialog-name");
  const submit = useAction("export-dialog-submit");
  const choice = useAppState((s) => s.exports);
  const sessionId = useAppState((s) => s.session.currentDump?.header.sessionId ?? null);
  const hasSnapshot = useAppState((s) => s.session.currentDump !== null);
  const hasStream = useAppState((s) => s.session.streamData !== null);
  const refusals = useAppState(selectExportRefusals);
  const titleId = useId();

  const defaultName = exportBaseName(sessionId);
  const selected = exportFormat(choice.format);
  const unavailable = (id: ExportFormatId) => formatUnavailableReason(id, hasSnapshot, hasStream, refusals);
  const selectedReason = unavailable(selected.id);
  const running = choice.running !== null;
  const SelectedIcon = kIcons[selected.id];

  return (
    <Dialog
      labelledBy={titleId}
      onClose={close.run}
      onBackdrop={close.run}
      initialFocus={checkedFormat}
      backdropClassName="modal-backdrop"
      className="modal-container export-dialog"
      busy={running}
    >
      <div className="modal-header export-dialog-header">
        <h2 id={titleId} className="export-dialog-title">
          <Download size={18} aria-hidden="true" /> Export Telemetry &amp; Reports
        </h2>
        <button type="button" className="btn-icon" aria-label="Close export dialog" onClick={close.run}>
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      <form
        className="modal-body export-dialog-body"
        onSubmit={(event) => {
          event.preventDefault();
          if (selectedReason === null && !running) submit.run();
        }}
      >
        <div className="export-dialog-scroll">
          {!hasSnapshot && (
            <p className="export-banner" role="alert">
              <TriangleAlert size={16} aria-hidden="true" /> No capture loaded. Capture or import a snapshot before
              exporting.
            </p>
          )}
          {choice.error && (
            <p className="export-banner export-banner-error" role="alert">
              <TriangleAlert size={16} aria-hidden="true" /> {choice.error}
            </p>
          )}
          <div className="export-dialog-columns">
            <div role="radiogroup" aria-label="Export format" className="export-format-list">
              {exportFormats.map((f) => {
                const Icon = kIcons[f.id];
                const reason = unavailable(f.id);
                const disabled = reason !== null;
                const checked = f.id === choice.format;
                const tooltip = f.requiresStream && !hasStream ? kStreamRequiredText : (reason ?? undefined);
                return (
                  <label
                    key={f.id}
                    className={`export-format${checked ? " export-format-checked" : ""}${disabled ? " export-format-disabled" : ""}`}
                    title={tooltip}
                  >
                    <input
                      type="radio"
                      name="export-format"
                      className="export-format-radio"
                      value={f.id}
                      checked={checked}
                      disabled={disabled}
                      onChange={() => void chooseFormat.run(f.id)}
                    />
                    <Icon size={18} aria-hidden="true" className="export-format-icon" />
                    <span className="export-format-text">
                      <span className="export-format-head">
                        <span className="export-format-label">{f.label}</span>
                        <span className="export-format-ext mono">{f.extension}</span>
                        <span className="badge badge-neutral">{f.badge}</span>
                      </span>
                      <span className="export-format-desc">{f.description}</span>
                      {f.requiresStream && !hasStream && (
                        <span className="export-format-tag">Requires active timeline stream</span>
                      )}
                      {hasSnapshot && refusals[f.id] !== undefined && (
                        <span className="export-format-tag">Unavailable: {refusals[f.id]}</span>
                      )}
                    </span>
                  </label>
                );
              })}
            </div>
            <div className="export-side">
              <section className="export-card" aria-labelledby={`${titleId}-selected`}>
                <p className="export-card-kicker">Selected Format</p>
                <h3 id={`${titleId}-selected`} className="export-card-title">
                  <SelectedIcon size={18} aria-hidden="true" /> {selected.label}
                </h3>
                <p className="export-card-category">{selected.category}</p>
                <p className="export-card-desc">{selected.description}</p>
              </section>
              <label className="control-label" htmlFor="export-filename-input">
                File Name
              </label>
              <div className="export-name-row">
                <input
                  id="export-filename-input"
                  className="text-input mono"
                  type="text"
                  spellCheck={false}
                  autoComplete="off"
                  placeholder={defaultName}
                  value={choice.nameEdited ? choice.fileName : defaultName}
                  onChange={(e) => void editName.run(e.target.value)}
                />
                <span className="export-name-ext mono">{selected.extension}</span>
              </div>
              <p className="export-hint">Session 0x{sessionIdHex(sessionId)}</p>
            </div>
          </div>
        </div>
        <div className="export-actions">
          <button type="button" className="btn btn-secondary" onClick={close.run}>
            Cancel
          </button>
          <button
            type="submit"
            className="btn btn-primary"
            disabled={selectedReason !== null || running}
            title={selectedReason ?? undefined}
          >
            <Download size={15} aria-hidden="true" />
            {running ? "Exporting..." : `Export ${selected.extension}`}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
