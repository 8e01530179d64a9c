// A synthetic RTOS event stream for the timeline's benchmark and browser tests: tasks that call
// nested functions (Thumb addresses), interrupts, waits on sync objects, tickless sleeps, context
// switches and the odd SLA breach, from a fixed seed so every run sees the same bytes. Written as
// PROF-STREAM: STFR frames with CRC-32, or loose 8-byte events.

import { framedStream } from "../src/model/testing/bytes.ts";

export interface StreamSpec {
  events: number;
  /** Events per STFR frame; 0 writes loose events. */
  perFrame: number;
  /** RTOS tasks (context ids 1..tasks; 0 is the idle/main context). */
  tasks?: number;
  seed?: number;
}

const ENTER = 1;
const EXIT = 2;
const SWITCH = 3;
const SLA_BREACH = 7;
const ISR_ENTER = 8;
const ISR_EXIT = 9;
const SYNC_WAIT = 10;
const SYNC_ACQUIRED = 11;
const SYNC_RELEASE = 12;
const SLEEP_ENTER = 13;
const SLEEP_EXIT = 14;

/** Base of the generated firmware's code; function k lives at base + 0x40 k, called with bit 0 set. */
export const kCodeBase = 0x0800_0000;
export const kFunctions = 256;

/** xorshift32: small, fast and the same everywhere; each call answers the next state, 1 to 2^32 - 1. */
export function xorshift32(seed: number): () => number {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x;
  };
}

/** The xorshift32 sequence as fractions in [0, 1). */
export function rng(seed: number): () => number {
  const next = xorshift32(seed);
  return () => next() / 4294967296;
}

/** The events as 8-byte records (type, ctx, delta u16, payload u32, little-endian). */
export function generateEvents(spec: StreamSpec): Uint8Array {
  const n = spec.events;
  const tasks = spec.tasks ?? 6;
  const random = rng(spec.seed ?? 0x5eed);
  const out = new Uint8Array(n * 8);
  const view = new DataView(out.buffer);
  let count = 0;
  const put = (type: number, ctx: number, delta: number, payload: number): void => {
    if (count >= n) return;
    const at = count * 8;
    out[at] = type;
    out[at + 1] = ctx;
    view.setUint16(at + 2, Math.max(0, Math.min(0xffff, Math.round(delta))), true);
    view.setUint32(at + 4, payload >>> 0, true);
    count++;
  };
  const stacks: number[][] = Array.from({ length: tasks + 1 }, () => []);
  let ctx = 1;
  let pendingWait = -1;
  while (count < n) {
    const stack = stacks[ctx] as number[];
    const r = random();
    const delta = 1 + Math.floor(random() * random() * 400);
    if (r < 0.012) {
      // An interrupt, sometimes with a nested one.
      const irq = 10 + Math.floor(random() * 6);
      put(ISR_ENTER, ctx, delta, irq);
      if (random() < 0.2) {
        put(ISR_ENTER, ctx, 5, irq + 10);
        put(ISR_EXIT, ctx, 20 + random() * 40, 0);
      }
      put(ISR_EXIT, ctx, 30 + random() * 120, 0);
    } else if (r < 0.02) {
      // Switch task; the new task may first wait on a mutex.
      const next = 1 + Math.floor(random() * tasks);
      put(SWITCH, ctx, delta, next);
      ctx = next;
      if (pendingWait < 0 && random() < 0.5) {
        pendingWait = 0x2000_0100 + 0x10 * Math.floor(random() * 4);
        put(SYNC_WAIT, ctx, 2, pendingWait);
      }
    } else if (r < 0.023 && pendingWait >= 0) {
      put(SYNC_ACQUIRED, ctx, delta, pendingWait);
      put(SYNC_RELEASE, ctx, 50 + random() * 200, pendingWait);
      pendingWait = -1;
    } else if (r < 0.0245 && stack.length === 0) {
      put(SLEEP_ENTER, 0, delta, 0);
      put(SLEEP_EXIT, 0, 500 + random() * 3000, 0);
    } else if (r < 0.0249 && stack.length > 0) {
      put(SLA_BREACH, ctx, delta, stack[stack.length - 1] as number);
    } else if (stack.length > 0 && (stack.length >= 10 || random() < 0.48)) {
      stack.pop();
      put(EXIT, ctx, delta, 0);
    } else {
      const fn = kCodeBase + 0x40 * Math.floor(random() * random() * kFunctions) + 1;
      stack.push(fn);
      put(ENTER, ctx, delta, fn);
    }
  }
  return out;
}

/** The events wrapped in STFR frames of `perFrame` events (sequence numbers from 0), or loose. */
export function generateStream(spec: StreamSpec): Uint8Array {
  const events = generateEvents(spec);
  return spec.perFrame <= 0 ? events : framedStream(events, spec.perFrame);
}

/** Names for the generated functions, as an nm listing the page can load as symbols. */
export function generateNmListing(): string {
  const lines: string[] = [];
  for (let k = 0; k < kFunctions; k++) {
    lines.push(`${(kCodeBase + 0x40 * k).toString(16).padStart(8, "0")} T task_fn_${k.toString().padStart(3, "0")}`);
  }
  return lines.join("\n") + "\n";
}
