// The page's layout, top to bottom: drop overlay, hidden pickers, top bar, operation feedback,
// banners and notes, hint line, view tabs and the active view. Layout only: state lives in the
// store, flows in the controllers.

import { useLayoutEffect, useRef, useState } from "react";
import type { DragEvent } from "react";

import { DemoBanner } from "../features/demo/DemoBanner.tsx";
import { OperationFeedback } from "../features/feedback/OperationFeedback.tsx";
import { DropOverlay } from "../features/drop/DropOverlay.tsx";
import { ExportDialog } from "../features/export_dialog/ExportDialog.tsx";
import { KpiRibbon } from "../features/kpi/KpiRibbon.tsx";
import { PaletteHost } from "../features/palette/CommandPalette.tsx";
import { ViewTabs } from "../features/tabs/ViewTabs.tsx";
import { useTargetMenu } from "../features/target/TargetPopover.tsx";
import { TopBar } from "../features/topbar/TopBar.tsx";
import { UpdatesDialog } from "../features/updates_dialog/UpdatesDialog.tsx";
import { describeStreamIntegrity } from "../model/formats/prof_stream/integrity.ts";
import type { DecodedStream } from "../model/formats/records.ts";
import { FilePickers } from "../features/imports/FilePickers.tsx";
import { snapshotIntegrityNote } from "../core/selectors.ts";
import type { AppState } from "../core/state.ts";
import { useAppState } from "./hooks.ts";
import { VIEWS } from "./view_components.tsx";
import "./shell.css";

const numberFormat = new Intl.NumberFormat();

function timelineIntegrity(stream: DecodedStream | null): string | null {
  return describeStreamIntegrity(stream, stream?.crcUnchecked === true);
}

function hintLine(s: AppState): string | null {
  const dump = s.session.currentDump;
  if (!dump) return null;
  const label = s.session.source === "DEMO" ? "Synthetic demo" : s.session.currentLabel;
  const hz = dump.header.frequency;
  const clock = hz === 0 ? "unknown" : `${numberFormat.format(hz)} Hz`;
  const unit = s.settings.unit === "ms" ? "ms" : "µs";
  return `Snapshot: ${label} · Clock: ${clock} · Display: ${unit}`;
}

export interface AppShellProps {
  onDropFiles(files: File[]): void;
}

export function AppShell({ onDropFiles }: AppShellProps) {
  const [dragOver, setDragOver] = useState(false);
  const dragDepth = useRef(0);
  const active = useAppState((s) => s.view.active);
  const importing = useAppState((s) => s.imports.pending !== null);
  const integrity = useAppState((s) => snapshotIntegrityNote(s.session.currentDump));
  const streamIntegrity = useAppState((s) => timelineIntegrity(s.session.streamData));
  const hint = useAppState(hintLine);
  const theme = useAppState((s) => s.settings.theme);
  const targetMenu = useTargetMenu();
  const View = VIEWS[active];

  // A layout effect: the tokens change before any view's effect reads them (canvas views draw with
  // the computed colours) and before the next paint.
  useLayoutEffect(() => {
    document.documentElement.dataset.theme = theme;
  }, [theme]);

  const hasFiles = (event: DragEvent): boolean => Array.from(event.dataTransfer.types).includes("Files");
  const onDragEnter = (event: DragEvent): void => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    dragDepth.current++;
    setDragOver(true);
  };
  const onDragLeave = (event: DragEvent): void => {
    if (!hasFiles(event)) return;
    dragDepth.current = Math.max(0, dragDepth.current - 1);
    if (dragDepth.current === 0) setDragOver(false);
  };
  const onDrop = (event: DragEvent): void => {
    event.preventDefault();
    dragDepth.current = 0;
    setDragOver(false);
    const files = Array.from(event.dataTransfer.files);
    if (files.length > 0) onDropFiles(files);
  };

  return (
    <div
      className="celqor-shell"
      onDragEnter={onDragEnter}
      onDragOver={(event) => hasFiles(event) && event.preventDefault()}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      {dragOver && <DropOverlay />}
      <FilePickers />
      <TopBar target={targetMenu} />
      <OperationFeedback
        onDismissFocus={() => document.querySelector<HTMLElement>("[aria-controls='toolbar-open']")?.focus()}
      />
      <PaletteHost />
      <DemoBanner />
      {integrity && (
        <p className="shell-note capture-warning">
          <strong>Capture integrity:</strong> {integrity}
        </p>
      )}
      {streamIntegrity && <p className="shell-note capture-warning">{streamIntegrity}</p>}
      {hint && (
        <p className="hint-line" aria-label="Current snapshot">
          {hint}
        </p>
      )}
      <KpiRibbon />
      <ViewTabs />
      <main className="celqor-workspace" aria-busy={importing}>
        <View />
      </main>
      <ExportDialog />
      <UpdatesDialog />
    </div>
  );
}
