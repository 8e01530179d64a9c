// The page's one record of what is being analysed, changed only by the pure operations below. Each
// takes a session and answers a new one (or a refusal text); none mutates its input. Snapshots are
// shared by reference and compared by identity: "the same snapshot" means the same object.

import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";
import type { DecodedStream, ParsedDump } from "../formats/records.ts";

export type SessionSource = "FILE" | "HARDWARE" | "DEMO";
export type RunSource = "FILE" | "HARDWARE";

/** One kept run. */
export interface RunEntry {
  readonly id: number;
  readonly label: string;
  readonly source: RunSource;
  readonly dump: ParsedDump;
}

export interface SessionStore {
  readonly source: SessionSource;
  readonly currentDump: ParsedDump | null;
  readonly baselineDump: ParsedDump | null;
  readonly streamData: DecodedStream | null;
  /** Oldest first, at most kHistoryLimit entries. */
  readonly history: readonly RunEntry[];
  /** Never reset within a session, so ids are not reused after removal or clearing. */
  readonly nextSnapshotId: number;
  readonly autoRetain: boolean;
  readonly currentLabel: string;
}

export const kHistoryLimit = 20;
export const kRunLabelMaxLength = 80;

export const kNoSnapshotToUpdateText = "Load a snapshot before updating its symbols.";
export const kNoRealSnapshotText = "Load or capture a real snapshot before keeping a run.";
export const kHistoryFullText = "History is full. Remove a run before keeping another.";
export const kRunGoneText = "Snapshot is no longer in session history.";

export function createEmptySession(): SessionStore {
  return {
    source: "FILE",
    currentDump: null,
    baselineDump: null,
    streamData: null,
    history: [],
    nextSnapshotId: 1,
    autoRetain: false,
    currentLabel: "New Session",
  };
}

/** The demo data's three values (built by the simulator). */
export interface DemoData {
  snapshot: ParsedDump;
  baseline: ParsedDump;
  stream: DecodedStream;
}

export function createDemoSession(demo: DemoData): SessionStore {
  return {
    source: "DEMO",
    currentDump: demo.snapshot,
    baselineDump: demo.baseline,
    streamData: demo.stream,
    history: [],
    nextSnapshotId: 1,
    autoRetain: false,
    currentLabel: "Demo",
  };
}

/** Whether a history entry holds this very snapshot object. */
export function isKept(session: SessionStore, dump: ParsedDump | null): boolean {
  return dump !== null && session.history.some((run) => run.dump === dump);
}

/** The refusal `keepCurrentRun` would give, or null when keeping is possible (or a no-op). */
function keepRefusal(session: SessionStore, overrideLimit: boolean): string | null {
  if (session.source === "DEMO" || session.currentDump === null) return kNoRealSnapshotText;
  if (isKept(session, session.currentDump)) return null;
  if (!overrideLimit && session.history.length >= kHistoryLimit) return kHistoryFullText;
  return null;
}

/** Whether the keep button may be offered: keeping would add an entry and cannot refuse. */
export function canKeepCurrentRun(session: SessionStore): boolean {
  return keepRefusal(session, false) === null && !isKept(session, session.currentDump);
}

/** Appends the current snapshot to the history; with `overrideLimit` the oldest run rolls off. */
export function keepCurrentRun(session: SessionStore, overrideLimit = false): Result<SessionStore> {
  const refusal = keepRefusal(session, overrideLimit);
  if (refusal !== null) return fail(refusal);
  const current = session.currentDump as ParsedDump;
  if (isKept(session, current)) return ok(session);
  const entry: RunEntry = {
    id: session.nextSnapshotId,
    label: session.currentLabel,
    source: session.source as RunSource,
    dump: current,
  };
  return ok({
    ...session,
    history: [...session.history, entry].slice(-kHistoryLimit),
    nextSnapshotId: session.nextSnapshotId + 1,
  });
}

/**
 * A new current snapshot from an import or a capture. The stream is dropped; the baseline is kept
 * unless the session was the demo; with automatic retention the snapshot is kept at once.
 */
export function setCurrentSnapshot(
  session: SessionStore,
  snapshot: ParsedDump,
  source: RunSource,
  label?: string | null,
): SessionStore {
  const next: SessionStore = {
    ...session,
    currentDump: snapshot,
    source,
    streamData: null,
    currentLabel: label ? label : "Imported snapshot",
    baselineDump: session.source === "DEMO" ? null : session.baselineDump,
  };
  if (!next.autoRetain) return next;
  const kept = keepCurrentRun(next, true);
  return kept.ok ? kept.value : next;
}

/** Swaps the current snapshot for a rebuilt one, moving the baseline and history links with it. */
export function replaceCurrentSnapshot(session: SessionStore, snapshot: ParsedDump): Result<SessionStore> {
  const old = session.currentDump;
  if (old === null) return fail(kNoSnapshotToUpdateText);
  return ok({
    ...session,
    currentDump: snapshot,
    baselineDump: session.baselineDump === old ? snapshot : session.baselineDump,
    history: session.history.some((run) => run.dump === old)
      ? session.history.map((run) => (run.dump === old ? { ...run, dump: snapshot } : run))
      : session.history,
  });
}

/** Makes a kept run the current snapshot, or the baseline when `asBaseline`. */
export function selectHistoryRun(session: SessionStore, id: number, asBaseline: boolean): Result<SessionStore> {
  const run = session.history.find((entry) => entry.id === id);
  if (!run) return fail(kRunGoneText);
  if (asBaseline) return ok({ ...session, baselineDump: run.dump });
  return ok({ ...session, currentDump: run.dump, source: run.source, currentLabel: run.label, streamData: null });
}

/** A new event stream; leaving the demo drops its snapshot and baseline. */
export function setStream(session: SessionStore, stream: DecodedStream): SessionStore {
  const fromDemo = session.source === "DEMO";
  return {
    ...session,
    streamData: stream,
    source: "FILE",
    currentDump: fromDemo ? null : session.currentDump,
    baselineDump: fromDemo ? null : session.baselineDump,
  };
}

/** A new baseline; leaving the demo drops its snapshot and stream. */
export function setBaseline(session: SessionStore, snapshot: ParsedDump): SessionStore {
  if (session.source === "DEMO") {
    return { ...session, baselineDump: snapshot, source: "FILE", currentDump: null, streamData: null };
  }
  return { ...session, baselineDump: snapshot };
}

/** The baseline becomes the current snapshot object; unchanged when there is none. */
export function pinBaseline(session: SessionStore): SessionStore {
  if (session.currentDump === null) return session;
  return { ...session, baselineDump: session.currentDump };
}

/** Status line of `pinBaseline`. */
export function pinBaselineStatus(session: SessionStore): string {
  if (session.currentDump === null) return "Load or capture a snapshot before pinning a baseline.";
  const id = (session.currentDump.header.sessionId >>> 0).toString(16).toUpperCase();
  return `Pinned current snapshot (session 0x${id}) as differential baseline.`;
}

/** Renames one kept run (the label is cut to its maximum length). */
export function renameHistoryRun(session: SessionStore, id: number, label: string): SessionStore {
  if (!session.history.some((run) => run.id === id)) return session;
  const text = label.slice(0, kRunLabelMaxLength);
  return { ...session, history: session.history.map((run) => (run.id === id ? { ...run, label: text } : run)) };
}

/** Drops one kept run; the current snapshot and the baseline stay loaded. */
export function removeHistoryRun(session: SessionStore, id: number): SessionStore {
  if (!session.history.some((run) => run.id === id)) return session;
  return { ...session, history: session.history.filter((run) => run.id !== id) };
}

/** Empties the history; ids keep counting. */
export function clearHistory(session: SessionStore): SessionStore {
  return session.history.length === 0 ? session : { ...session, history: [] };
}

export function setAutoRetain(session: SessionStore, autoRetain: boolean): SessionStore {
  return session.autoRetain === autoRetain ? session : { ...session, autoRetain };
}

/** Status texts of the root component's history actions. */
export const HISTORY_STATUS = {
  kept: "Current run kept in session history.",
  autoRetain: (enabled: boolean): string =>
    `Automatic history retention ${enabled ? "enabled for future runs" : "disabled"}.`,
  clearConfirm: "Clear all kept runs from session history? Loaded current and baseline will remain unchanged.",
  cleared: "History cleared. Loaded current and baseline are unchanged.",
  selected: (id: number, asBaseline: boolean): string =>
    `History run ${id} selected as ${asBaseline ? "baseline" : "current snapshot"}.`,
  removed: (id: number): string => `Run ${id} removed from history. Loaded current and baseline are unchanged.`,
} as const;
