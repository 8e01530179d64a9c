// The page's whole state: one value, replaced (never mutated) by the store's updates. Slices are
// compared by reference, so a view re-renders only when the slice its selector reads changes.

import type { MetricRecord, DecodedStream } from "../model/formats/records.ts";
import { createEmptySession } from "../model/session/session_store.ts";
import type { SessionStore } from "../model/session/session_store.ts";
import type { CaptureProgress, PortInfo } from "../bridge/commands.ts";
import type { ElfIdentity } from "../model/symbols/elf_identity.ts";
import type { SymbolMap } from "../model/symbols/symbol_map.ts";
import type { TimelineScene } from "../model/analysis/timeline_index.ts";
import type { SpanSymbols, TaskNames } from "../model/analysis/timeline_spans.ts";

export type { ElfIdentity };
import { kDefaultBaudRate, kInitialEndpoint, kInitialTransport } from "../model/target/transports.ts";
import type { TransportId } from "../model/target/transports.ts";
import type { DisplayUnit } from "../model/text/units.ts";
import type { ViewId } from "./view_table.ts";
import type { ExportFormatId } from "../model/exports/export_formats.ts";
import { initialStaticWcetState } from "../model/analysis/static_wcet_results.ts";
import type { StaticWcetState } from "../model/analysis/static_wcet_results.ts";
import { initialUpdatesState } from "../model/updates/update_policy.ts";
import type { UpdatesState } from "../model/updates/update_policy.ts";

export type Theme = "dark" | "light";
export type WatchKind = "snapshot" | "elf";

/** A watched file as the back end's file dialog answers it. */
export interface SelectedFile {
  id: number;
  name: string;
  path: string;
}

export interface TargetState {
  transport: TransportId;
  endpoint: string;
  baudRate: number;
  ports: readonly PortInfo[];
  portName: string;
  connected: boolean;
  /**
   * The transport whose link is open while connected, else null. Loading or clearing the demo
   * changes the transport shown but not the open link: disconnecting, capturing and target
   * commands go through this one.
   */
  link: TransportId | null;
  live: boolean;
  salvage: boolean;
  captureProgress: CaptureProgress | null;
  /** Pending label of the running target operation; null when none runs. */
  operation: string | null;
  demoTick: number;
  captureGeneration: number;
}

/**
 * The target state's link fields for the link `link` (null: none open): `connected` is said by
 * `link`, and both are written together through this.
 */
export function linkFields(link: TransportId | null): Pick<TargetState, "connected" | "link"> {
  return { connected: link !== null, link };
}

export interface ImportsState {
  /** Pending label of the running import; null when none runs. */
  pending: string | null;
  watched: Readonly<Partial<Record<WatchKind, SelectedFile>>>;
}

export interface SymbolsState {
  loaded: SymbolMap | null;
  identity: ElfIdentity | null;
  generation: number;
}

export interface SettingsState {
  unit: DisplayUnit;
  theme: Theme;
  /** Per-function SLA budgets in cycles. A Map, so any function name (even "__proto__") is a key. */
  budgets: ReadonlyMap<string, number>;
  warnPercent: number;
}

/** What an action asks of the timeline view, which keeps its zoom and pan itself. */
export type TimelineRequest = "zoom-in" | "zoom-out" | "reset";

export interface ViewState {
  active: ViewId;
  /** The remembered record; views show the current snapshot's record with the same addresses. */
  selected: MetricRecord | null;
  inspectorOpen: boolean;
  /** A request to the timeline view, cleared by the view once applied. */
  timelineRequest?: TimelineRequest | null;
}

/** The top bar's menus. */
export type TopBarMenu = "open" | "target" | "more";

export interface DialogsState {
  palette: boolean;
  exportDialog: boolean;
  updates: boolean;
  /** The top bar's open menu: its own triggers and other parts (the welcome card) open it through actions. */
  menu: TopBarMenu | null;
}

/** The export dialog's choice (kept while the page lives) and the export running from it. */
export interface ExportsState {
  format: ExportFormatId;
  /** The user's file-name text; shown only once edited (until then the default name is). */
  fileName: string;
  nameEdited: boolean;
  /** Why the last export from the dialog produced nothing (shown in the dialog); null otherwise. */
  error: string | null;
  /** The format being written; the dialog shows it as busy. */
  running: ExportFormatId | null;
}

export interface OperationError {
  title: string;
  detail: string;
  guidance: string;
}

/** An SLA alarm as announced on the status line; a new object for every announcement. */
export interface SlaAlarm {
  text: string;
}

export interface FeedbackState {
  status: string;
  /**
   * The status line that the live loop's latest poll set. While the status line still shows it, it
   * is the poll's report rather than news (a poll comes every second or so).
   */
  livePollStatus: string | null;
  error: OperationError | null;
  /** The SLA alarm announced last, so that an action can tell whether one came while it ran. */
  alarm: SlaAlarm | null;
}

/** What a timeline scene was derived from, compared by reference. */
export interface TimelineSource {
  stream: DecodedStream;
  symbols: SpanSymbols | null;
  taskNames: TaskNames | null;
}

/**
 * The session stream's timeline (spans, lanes, drawing index), derived in the page's worker and kept
 * until a new stream or naming replaces it.
 */
export interface TimelineState {
  scene: TimelineScene | null;
  source: TimelineSource | null;
}

export interface AppState {
  session: SessionStore;
  timeline: TimelineState;
  symbols: SymbolsState;
  target: TargetState;
  imports: ImportsState;
  settings: SettingsState;
  view: ViewState;
  dialogs: DialogsState;
  exports: ExportsState;
  feedback: FeedbackState;
  /** Loaded static WCET inputs and the "wcet" view's clock and allowance texts. */
  staticWcet: StaticWcetState;
  /** The updates dialog and the found-update marker. */
  updates: UpdatesState;
}

export const kReadyStatus = "Ready · Connect target or load capture to begin";

export function initialState(theme: Theme = "dark"): AppState {
  return {
    session: createEmptySession(),
    timeline: { scene: null, source: null },
    symbols: { loaded: null, identity: null, generation: 0 },
    target: {
      transport: kInitialTransport,
      endpoint: kInitialEndpoint,
      baudRate: kDefaultBaudRate,
      ports: [],
      portName: "",
      connected: false,
      link: null,
      live: false,
      salvage: false,
      captureProgress: null,
      operation: null,
      demoTick: 0,
      captureGeneration: 0,
    },
    imports: { pending: null, watched: {} },
    settings: { unit: "cycles", theme, budgets: new Map(), warnPercent: 90 },
    view: { active: "metrics", selected: null, inspectorOpen: false, timelineRequest: null },
    dialogs: { palette: false, exportDialog: false, updates: false, menu: null },
    exports: { format: "bin", fileName: "", nameEdited: false, error: null, running: null },
    feedback: { status: kReadyStatus, livePollStatus: null, error: null, alarm: null },
    staticWcet: initialStaticWcetState,
    updates: initialUpdatesState(),
  };
}
