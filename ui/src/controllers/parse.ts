// Decoding of dumps and streams: through the back end inside the desktop shell, by the page's own
// decoders in a browser. Dumps come from the back end as columns: a maximum-size dump's JSON answer
// is some 20 MB of text to parse on the main thread, its columns about 4.5 MB to view in place, and
// the dump keeps them as its records (model/formats/record_table.ts), whose objects are made for the
// views (makeRecords). A stream goes to the back end in pieces as it is read, and its events and
// timeline are put together in the page's workers as the pieces' answers arrive, so the window keeps
// drawing while a large capture opens and the work after its last piece is small.

import type { ActionContext } from "../core/actions.ts";
import { callCommand } from "../bridge/commands.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { readDumpColumns } from "../model/formats/prof_bin/columns.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { guessSettled, readStreamPiece } from "../model/formats/prof_stream/pieces.ts";
import { compactDump, heldRecords, tableOf } from "../model/formats/record_table.ts";
import { buffersOf } from "../model/jobs/job.ts";
import type { OpenedStream, SpanNamingArgs } from "../model/jobs/stream_jobs.ts";
import { STREAM_PIECE_WORKERS as W, spanPartBuffers } from "../model/jobs/stream_piece_jobs.ts";
import type { SpanPart } from "../model/jobs/stream_piece_jobs.ts";

/** The snapshot in `bytes`, its records held as columns. */
export async function parseDump(ctx: ActionContext, bytes: Uint8Array, salvage: boolean): Promise<ParsedDump> {
  if (!ctx.services.bridge.isDesktopShell) {
    const result = parseDumpFallback(bytes, salvage);
    if (!result.ok) throw result.error;
    return compactDump(result.value);
  }
  const read = readDumpColumns(await callCommand(ctx.services.bridge, "parse_dump_columns", { bytes, salvage }));
  if (!read.ok) throw read.error;
  return read.value;
}

// Records are made in slices of this much work, each followed by a frame: a maximum-size dump's
// 65,535 records take WebKit 100 ms and more in one piece, named ones some 300 ms.
const kRecordWorkMs = 45;
// Records made between two looks at the time.
const kRecordStep = 512;

/**
 * Makes the records of `dump` before the views read them, when it holds them as columns and they
 * are not made: in slices, a frame drawn after each, each record that equals the one at its place
 * in `previous` (the snapshot shown, when its records are made) being that very object, so views
 * keep what they derived from it. The views then get it just after a frame is drawn: the page's
 * render of it and the engine's drawing of that render have a frame interval to themselves, not one
 * shared with the last slice of records.
 */
export async function makeRecords(
  ctx: ActionContext,
  dump: ParsedDump,
  previous: ParsedDump | null = null,
): Promise<void> {
  const table = tableOf(dump);
  if (table === null || !table.startMaking(previous === null ? null : heldRecords(previous))) return;
  const frame = (): Promise<void> => new Promise<void>((resolve) => ctx.services.clock.afterNextFrame(resolve));
  let sliced = false;
  for (;;) {
    const end = performance.now() + kRecordWorkMs;
    let more = table.step(kRecordStep);
    while (more && performance.now() < end) more = table.step(kRecordStep);
    if (!more) break;
    sliced = true;
    await frame();
  }
  if (sliced) await frame();
}

/** A stream's bytes as an import reads them: its length, and any part of it. */
export interface StreamBytes {
  readonly size: number;
  /** Bytes start..end-1, in a buffer of their own. */
  read(start: number, end: number): Promise<Uint8Array>;
}

/**
 * Bytes of one piece of a stream: with the command's other arguments they fit one request of the
 * bridge (which sends up to 1 MiB at once), and as a piece longer than the longest frame
 * (kMaxFrameBytes of pieces.ts) it always settles some of its bytes.
 */
export const kStreamPieceBytes = (1 << 20) - 4096;
/** The stream is read in blocks of this size, up to kReadAhead blocks ahead of the piece sent. */
const kReadBlock = 4 << 20;
const kReadAhead = 2;
/** Pieces with the back end at once, at most. */
const kPiecesUnderWay = 3;
/** Pieces handed to the workers and not yet indexed, at most: the reading waits beyond that. */
const kWorkerBacklog = 8;

/**
 * Reads a stream's bytes in blocks, a few ahead of the pieces asked for, and answers each piece as
 * bytes of its own.
 */
class BlockReader {
  private readonly blocks = new Map<number, Promise<Uint8Array>>();

  constructor(private readonly source: StreamBytes) {}

  async take(start: number, end: number): Promise<Uint8Array> {
    const out = new Uint8Array(end - start);
    const first = Math.floor(start / kReadBlock);
    const last = Math.floor((Math.max(end, start + 1) - 1) / kReadBlock);
    const lastBlock = Math.max(0, Math.ceil(this.source.size / kReadBlock) - 1);
    for (const k of this.blocks.keys()) if (k < first) this.blocks.delete(k);
    for (let k = first; k <= Math.min(lastBlock, last + kReadAhead); k++) {
      if (this.blocks.has(k)) continue;
      const read = this.source.read(k * kReadBlock, Math.min(this.source.size, (k + 1) * kReadBlock));
      // A block read ahead and never needed must not fail unobserved.
      read.catch(() => {});
      this.blocks.set(k, read);
    }
    // Taken now: a later piece's take may forget these blocks while this one waits for them.
    const needed = Array.from({ length: end > start ? last - first + 1 : 0 }, (_, j) => this.blocks.get(first + j));
    for (let k = first; k <= last && end > start; k++) {
      const block = await (needed[k - first] as Promise<Uint8Array>);
      const blockStart = k * kReadBlock;
      const from = Math.max(start, blockStart);
      const to = Math.min(end, blockStart + block.length);
      out.set(block.subarray(from - blockStart, to - blockStart), from - start);
    }
    return out;
  }
}

/**
 * The stream in `source` and its timeline under `naming`. Inside the desktop shell the back end
 * decodes it in pieces as it is read (parse_stream_piece), and three workers put the stream, its
 * spans and its drawing index together from the same bytes as the answers arrive; in a browser the
 * worker decodes the whole file with the page's own decoder.
 */
export async function openStream(
  ctx: ActionContext,
  source: StreamBytes,
  verifyCrc: boolean,
  naming: SpanNamingArgs,
): Promise<OpenedStream> {
  const { bridge, worker } = ctx.services;
  if (!bridge.isDesktopShell) {
    const bytes = await source.read(0, source.size);
    return worker.run("stream-open", { source: { kind: "file", bytes, verifyCrc }, naming }, [
      bytes.buffer as ArrayBuffer,
    ]);
  }
  const size = source.size;
  const held = await Promise.all([
    worker.run("events-begin", { size }, [], W.events),
    worker.run("spans-begin", { size, naming }, [], W.spans),
    worker.run("index-begin", {}, [], W.index),
  ]);
  const [eventsId, spansId, indexId] = held;
  // Each piece goes through the events, spans and index workers in turn; each worker takes the
  // pieces in order. `indexed` holds each piece's last step.
  let spansTurn: Promise<unknown> = Promise.resolve();
  let indexTurn: Promise<unknown> = Promise.resolve();
  const indexed: Promise<unknown>[] = [];
  const rooms: SpanPart[] = [];
  try {
    const reader = new BlockReader(source);
    // A piece is sent from where the one before settles, known from its answer; the next pieces are
    // sent meanwhile, each from where the one before will settle if the back end accepts all its
    // frames, and sent again when that guess was wrong.
    const send = (at: number, sequence: number | null): SentPiece => {
      const last = size - at <= kStreamPieceBytes;
      const bytes = reader.take(at, last ? size : at + kStreamPieceBytes);
      const answer = bytes.then((b) =>
        callCommand(bridge, "parse_stream_piece", {
          bytes: b,
          verifyCrc,
          sequenceSeen: sequence !== null,
          sequence: sequence ?? 0,
          last,
        }),
      );
      answer.catch(() => {});
      return { at, sequence, last, bytes, answer };
    };
    const sent: SentPiece[] = [send(0, null)];
    for (;;) {
      // Up to kPiecesUnderWay pieces are sent at once, each where the one before will settle.
      for (let tail = sent[sent.length - 1]; sent.length < kPiecesUnderWay && tail && !tail.last;) {
        const guess = guessSettled(await tail.bytes, tail.sequence);
        if (guess.consumed === 0) break;
        tail = send(tail.at + guess.consumed, guess.sequence);
        sent.push(tail);
      }
      const current = sent.shift() as SentPiece;
      const bytes = await current.bytes;
      const answer = await current.answer;
      const piece = readStreamPiece(answer);
      if (!piece.ok) throw piece.error;
      const settled = current.at + piece.value.consumed;
      const progress = current.last ? 1 : settled / size;
      const events = worker.run("events-piece", { id: eventsId, bytes, answer }, buffersOf([bytes, answer]), W.events);
      const spans = Promise.all([spansTurn, events]).then(([, handed]) => {
        // The columns of a part the index is done with, to be written again.
        const room = rooms.pop() ?? null;
        const moved = [...buffersOf([handed.bytes, handed.answer]), ...(room ? spanPartBuffers(room) : [])];
        return worker.run("spans-piece", { id: spansId, ...handed, room }, moved, W.spans);
      });
      spansTurn = spans;
      indexTurn = Promise.all([indexTurn, spans])
        .then(([, part]) => worker.run("index-piece", { id: indexId, part, progress }, spanPartBuffers(part), W.index))
        .then((done) => void rooms.push(done));
      // Every step's failure comes out of the last one, awaited below.
      for (const step of [spans, indexTurn]) step.catch(() => {});
      indexed.push(indexTurn);
      if (current.last) break;
      // A piece longer than the longest frame always settles bytes; this guards the loop's end.
      if (piece.value.consumed === 0) throw "stream piece: no bytes settled";
      // Pieces sent on a wrong guess go unused; the next is sent from where this one settled.
      const next = sent[0];
      if (next?.at !== settled || next.sequence !== piece.value.sequence)
        sent.splice(0, sent.length, send(settled, piece.value.sequence));
      if (indexed.length > kWorkerBacklog) await indexed[indexed.length - 1 - kWorkerBacklog];
    }
    await indexTurn;
    const [stream, spans] = await Promise.all([
      worker.run("events-end", { id: eventsId }, [], W.events),
      worker.run("spans-end", { id: spansId }, [], W.spans),
    ]);
    const index = await worker.run("index-end", { id: indexId, lanes: spans.lanes }, [], W.index);
    // The views take the stream just after a frame is drawn: their render and the engine's drawing
    // of it then have a frame interval to themselves, not one shared with taking in the answers.
    await new Promise<void>((resolve) => ctx.services.clock.afterNextFrame(resolve));
    return { stream, scene: { spans, laneOf: spans.lane, ...index } };
  } catch (reason) {
    [W.events, W.spans, W.index].forEach((on, k) =>
      worker.run("release", { id: held[k] as number }, [], on).catch(() => {}),
    );
    throw reason;
  }
}

/** A piece on its way to the back end: where it starts, after which sequence number, and more. */
interface SentPiece {
  readonly at: number;
  readonly sequence: number | null;
  readonly last: boolean;
  readonly bytes: Promise<Uint8Array>;
  readonly answer: Promise<Uint8Array>;
}
