// Snapshots from the target: turning captured bytes into the current snapshot (parse, symbol-cache
// restore, build check, symbols and caller sites), the Capture action, live capture, and the
// reaction to a lost target.
//
// Stale work is dropped by the capture generation: an operation remembers it when it starts and,
// after every await, gives up silently when it moved on. The live loop is also cancelled (and
// started afresh) whenever one of its inputs changes.

import type { ActionContext } from "../core/actions.ts";
import { linkFields } from "../core/state.ts";
import { liveBlocker, targetLinkReason } from "../core/reasons.ts";
import type { LiveBlocker } from "../core/reasons.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { withFacts } from "../model/formats/record_table.ts";
import { sameBytes } from "../model/base/bytes.ts";
import { buildDemoSnapshot, kDemoTickMs } from "../model/session/demo.ts";
import { setCurrentSnapshot } from "../model/session/session_store.ts";
import { shareUnchangedRecords } from "../model/session/unchanged_records.ts";
import { verifyElfBuild } from "../model/symbols/elf_identity.ts";
import { findSymbolBundleByChecksum } from "../model/symbols/symbol_cache.ts";
import { failureText, isTargetDisconnectError } from "../model/target/lost_target.ts";
import {
  isHardwareTransport,
  kLivePauseMs,
  kLivePollTimeoutMs,
  kSnapshotTimeoutMs,
  linkedTransport,
  linkOf,
} from "../model/target/transports.ts";
import { clearOperationError, reportOperationError, setStatus } from "./feedback.ts";
import { advanceCaptureGeneration, captureGeneration, stopLive } from "./generations.ts";
import { makeRecords, parseDump } from "./parse.ts";
import { applyAndEnrich, cachedIdentity } from "./symbols.ts";
import type { SerialTargetClient, TcpTargetClient } from "../core/target_clients.ts";
import { beginTargetOperation, endTargetOperation, ensureDemoLoaded } from "./target_ops.ts";
import { stopWatching } from "./watch.ts";

/** The client of the open link, or of the transport shown when no link is open. */
export function linkClient(ctx: ActionContext): SerialTargetClient | TcpTargetClient {
  const { link, transport } = ctx.store.getState().target;
  const clients = ctx.services.targets;
  return linkOf(link ?? transport) === "tcp" ? clients.tcp : clients.serial;
}

function crcWord(dump: ParsedDump): string {
  return dump.crcValid ? "VALID" : "FAILED";
}

/**
 * Parses captured or imported bytes and names the records from the loaded symbols, or from the
 * symbol cache by the dump's ELF checksum when none are loaded. Symbols of another build (the
 * checksums differ) are never applied; symbols without an ELF identity are applied to anything.
 * The answer carries the page's facts about it: `salvaged` in salvage mode, `symbolInfo` once named.
 */
export async function processCapturedDump(ctx: ActionContext, bytes: Uint8Array): Promise<ParsedDump> {
  const salvage = ctx.store.getState().target.salvage;
  return nameParsedDump(ctx, await parseDump(ctx, bytes, salvage), salvage);
}

/** The part of processCapturedDump after the parse. */
async function nameParsedDump(ctx: ActionContext, decoded: ParsedDump, salvage: boolean): Promise<ParsedDump> {
  const parsed: ParsedDump = salvage ? withFacts(decoded, { salvaged: true }) : decoded;

  let { loaded, identity } = ctx.store.getState().symbols;
  const recorded = (parsed.header.extMetadata?.elfChecksum ?? 0) >>> 0;
  if (!loaded && recorded !== 0) {
    const bundle = findSymbolBundleByChecksum(recorded, ctx.services.storage);
    if (bundle) {
      const restored = cachedIdentity(bundle, recorded);
      loaded = bundle.symbols;
      identity = restored;
      ctx.store.setState((s) => ({ ...s, symbols: { ...s.symbols, loaded: bundle.symbols, identity: restored } }));
    }
  }
  if (!loaded) return parsed;
  if (identity && verifyElfBuild(parsed, identity).state === "mismatch") return parsed;
  return applyAndEnrich(ctx, parsed, loaded, identity);
}

/** Marks the link closed after a failure that means the target is gone, without a report. */
function markLinkLost(ctx: ActionContext): void {
  ctx.store.setState((s) => (s.target.connected ? { ...s, target: { ...s.target, ...linkFields(null) } } : s));
}

/** Stops live capture, closes the link on the page's side and reports the lost target. */
export async function handleTargetLost(ctx: ActionContext, error: unknown): Promise<void> {
  advanceCaptureGeneration(ctx);
  const client = linkClient(ctx);
  ctx.store.setState((s) => ({
    ...s,
    target: { ...s.target, ...linkFields(null), live: false, captureProgress: null },
  }));
  let detail = `Target disconnected: ${failureText(error)}. Reconnect the device and select Connect. Last capture preserved.`;
  try {
    await client.close();
  } catch (cleanup) {
    detail += ` Connection cleanup failed: ${failureText(cleanup)}`;
  }
  reportOperationError(
    ctx,
    "Target disconnected",
    detail,
    "The last successful capture is retained. Use Target to reconnect explicitly.",
  );
}

function setProgress(ctx: ActionContext, progress: { received: number; expected: number | null } | null): void {
  ctx.store.setState((s) => ({ ...s, target: { ...s.target, captureProgress: progress } }));
}

/** The Capture action: one snapshot from the connected target. */
export async function captureSnapshot(ctx: ActionContext): Promise<void> {
  if (targetLinkReason(ctx.store.getState()) !== null) {
    reportOperationError(
      ctx,
      "Capture not started",
      "Connect a target and stop live capture first.",
      "Use Target to connect, or stop the current live capture before taking a snapshot.",
    );
    return;
  }
  if (!beginTargetOperation(ctx, "Capturing target snapshot.")) return;
  let generation = captureGeneration(ctx);
  try {
    await stopWatching(ctx, "snapshot");
    generation = advanceCaptureGeneration(ctx);
    setStatus(ctx, "Sending prof-dump to target and streaming binary telemetry...");
    setProgress(ctx, { received: 0, expected: null });
    const client = linkClient(ctx);
    const bytes = await client.captureBinaryDump(kSnapshotTimeoutMs, (progress) => {
      if (captureGeneration(ctx) === generation) setProgress(ctx, progress);
    });
    // A reply whose generation moved on is still parsed (a cached build's symbols may be restored
    // from it) and only then dropped.
    const dump = await processCapturedDump(ctx, bytes);
    if (captureGeneration(ctx) !== generation) return;
    await makeRecords(ctx, dump);
    if (captureGeneration(ctx) !== generation) return;
    // One update for the snapshot and its status line: one render of the views.
    const status = `Captured ${bytes.length} bytes from hardware: PROF-BIN v${dump.header.version}, ${dump.records.length} records. CRC-32 ${crcWord(dump)}.`;
    ctx.store.setState((s) => ({
      ...s,
      session: setCurrentSnapshot(s.session, dump, "HARDWARE", "Hardware capture"),
      view: { ...s.view, selected: dump.records[0] ?? null, inspectorOpen: false },
      feedback: { ...s.feedback, status },
    }));
  } catch (error) {
    if (isTargetDisconnectError(error)) {
      await handleTargetLost(ctx, error);
    } else if (captureGeneration(ctx) === generation) {
      reportOperationError(
        ctx,
        "Hardware capture failed",
        failureText(error),
        "The last successful capture is retained. Inspect the target and request a new snapshot explicitly.",
      );
    }
  } finally {
    setProgress(ctx, null);
    endTargetOperation(ctx);
  }
}

/** The operation error of each reason live capture cannot start: title, detail, guidance. */
const kLiveRefusals: Record<LiveBlocker, readonly [string, string, string]> = {
  busy: ["Live capture not started", "Another operation is still in progress.", "Wait before starting live capture."],
  "no-link": [
    "Live capture unavailable",
    "Connect a hardware target before starting live capture.",
    "Open the Target menu to review the connection prerequisites, or load the demo to explore live updates.",
  ],
  "no-source": [
    "Live capture unavailable",
    "No supported live source is selected.",
    "Load the demo or connect a supported target.",
  ],
};

/** The Live button: starts or stops live capture (the loop itself runs in `installLiveCapture`). */
export async function toggleLiveCapture(ctx: ActionContext): Promise<void> {
  const s = ctx.store.getState();
  if (s.target.live) {
    stopLive(ctx);
    return;
  }
  const blocker = liveBlocker(s);
  if (blocker !== null) {
    const [title, detail, guidance] = kLiveRefusals[blocker];
    reportOperationError(ctx, title, detail, guidance);
    return;
  }
  if (s.target.transport === "DEMO_RTOS" && s.session.source !== "DEMO") await ensureDemoLoaded(ctx);
  await stopWatching(ctx, "snapshot");
  clearOperationError(ctx);
  ctx.store.setState((st) => ({ ...st, target: { ...st.target, live: true } }));
}

interface LiveRun {
  cancelled: boolean;
  /** Wakes a pause early when the run is cancelled. */
  wake: (() => void) | null;
}

function cancel(run: LiveRun): void {
  run.cancelled = true;
  run.wake?.();
}

function pause(ctx: ActionContext, run: LiveRun, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const id = ctx.services.clock.setTimeout(() => {
      run.wake = null;
      resolve();
    }, ms);
    run.wake = () => {
      ctx.services.clock.clearTimeout(id);
      run.wake = null;
      resolve();
    };
  });
}

/** What the live loop depends on; a change of any member restarts it. */
function liveInputs(ctx: ActionContext): readonly unknown[] {
  const s = ctx.store.getState();
  return [
    s.target.live,
    s.target.transport,
    s.target.connected,
    s.target.salvage,
    s.symbols.loaded,
    s.symbols.identity,
    s.session.source,
  ];
}

/**
 * Runs the live loop whenever live capture is on: one loop at a time, cancelled and started afresh
 * when live, the transport, the connection, salvage mode, the loaded symbols or the session's
 * source change. Answers the teardown.
 */
export function installLiveCapture(ctx: ActionContext): () => void {
  let run: LiveRun | null = null;
  let last: readonly unknown[] | null = null;
  // The capture request of the latest poll while it is in flight. A fresh loop waits for it: the
  // client refuses a second capture, and that refusal is no failure of the target.
  let inFlight: Promise<unknown> = Promise.resolve();
  const trackPoll = (poll: Promise<unknown>): void => {
    inFlight = poll.then(
      () => undefined,
      () => undefined,
    );
  };

  const check = (): void => {
    const inputs = liveInputs(ctx);
    if (last && inputs.every((v, i) => Object.is(v, last?.[i]))) return;
    last = inputs;
    if (run) cancel(run);
    run = null;
    if (inputs[0] === true) {
      const fresh: LiveRun = { cancelled: false, wake: null };
      run = fresh;
      // Started outside the store's notification, so the loop's own updates never re-enter it.
      queueMicrotask(() => {
        if (!fresh.cancelled) void liveLoop(ctx, fresh, () => inFlight, trackPoll);
      });
    }
  };
  const unsubscribe = ctx.store.subscribe(check);
  check();
  return () => {
    unsubscribe();
    if (run) cancel(run);
    run = null;
  };
}

async function liveLoop(
  ctx: ActionContext,
  run: LiveRun,
  inFlight: () => Promise<unknown>,
  trackPoll: (poll: Promise<unknown>) => void,
): Promise<void> {
  const { transport, connected, live } = ctx.store.getState().target;
  if (!live) return;
  if (transport === "DEMO_RTOS") return demoLoop(ctx, run);
  if (!isHardwareTransport(transport)) return;
  if (!connected) {
    setStatus(ctx, `Cannot start live capture: ${linkedTransport(transport).notConnected}`);
    stopLive(ctx);
    return;
  }
  const client = linkClient(ctx);
  // The last packet and its decoding: a packet that comes again byte for byte decodes the same (the
  // loop restarts when salvage mode changes), so its records are taken over without a parse.
  let last: { bytes: Uint8Array; parsed: ParsedDump } | null = null;
  while (!run.cancelled) {
    await inFlight();
    if (run.cancelled) return;
    const generation = captureGeneration(ctx);
    const stale = (): boolean => run.cancelled || captureGeneration(ctx) !== generation;
    try {
      const poll = client.captureBinaryDump(kLivePollTimeoutMs);
      trackPoll(poll);
      const bytes = await poll;
      if (stale()) return;
      const salvage = ctx.store.getState().target.salvage;
      const parsed: ParsedDump =
        last !== null && sameBytes(last.bytes, bytes) ? withFacts(last.parsed) : await parseDump(ctx, bytes, salvage);
      last = { bytes, parsed };
      const named = await nameParsedDump(ctx, parsed, salvage);
      if (stale()) return;
      const shown = ctx.store.getState().session.currentDump;
      const dump = shareUnchangedRecords(shown, named);
      await makeRecords(ctx, dump, shown);
      if (stale()) return;
      const time = new Date(ctx.services.clock.now()).toLocaleTimeString();
      const status = `Live hardware poll: ${bytes.length} bytes, ${dump.records.length} records. CRC-32 ${crcWord(dump)} at ${time}`;
      // Records that did not change since the last poll stay the objects shown (and the list too
      // when none changed), so the views keep their rows, indexes and sort orders.
      ctx.store.setState((s) => ({
        ...s,
        session: setCurrentSnapshot(
          s.session,
          shareUnchangedRecords(s.session.currentDump, dump),
          "HARDWARE",
          "Hardware capture",
        ),
        feedback: { ...s.feedback, status, livePollStatus: status },
      }));
    } catch (error) {
      const lost = isTargetDisconnectError(error);
      if (run.cancelled || captureGeneration(ctx) !== generation) {
        // Nobody waits for this poll any more, but a lost link is lost for everyone.
        if (lost) markLinkLost(ctx);
        if (run.cancelled) return;
      } else {
        if (lost) {
          await handleTargetLost(ctx, error);
          return;
        }
        reportOperationError(
          ctx,
          "Live capture failed",
          failureText(error),
          "The last successful capture is retained. Stop live capture and inspect the target before starting again.",
        );
      }
    }
    if (run.cancelled) return;
    await pause(ctx, run, kLivePauseMs);
  }
}

async function demoLoop(ctx: ActionContext, run: LiveRun): Promise<void> {
  if (ctx.store.getState().session.source !== "DEMO") {
    setStatus(ctx, 'Currently viewing imported/hardware data. Click "Reset" to return to simulator demo.');
    stopLive(ctx);
    return;
  }
  while (!run.cancelled) {
    await pause(ctx, run, kDemoTickMs);
    if (run.cancelled) return;
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, demoTick: s.target.demoTick + 1 } }));
    const tick = ctx.store.getState().target.demoTick;
    const snapshot = buildDemoSnapshot(tick);
    ctx.store.setState((s) =>
      s.session.source === "DEMO" && s.session.currentDump !== snapshot
        ? { ...s, session: { ...s.session, currentDump: snapshot } }
        : s,
    );
  }
}
