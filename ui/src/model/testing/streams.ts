// A varied PROF-STREAM for tests that compare two ways of decoding a stream or of deriving its
// timeline: everything the decoders and the span builder branch on, mixed from a fixed seed.

import { STREAM_EVENT } from "../formats/prof_stream/event_types.ts";
import { kSyncPayload } from "../formats/prof_stream/decoder.ts";
import { concat, event, frame } from "./bytes.ts";

const {
  ENTER,
  EXIT,
  SWITCH,
  EPOCH,
  SLA_BREACH,
  ISR_ENTER,
  ISR_EXIT,
  SYNC,
  SYNC_WAIT,
  SYNC_ACQUIRED,
  SLEEP_ENTER,
  SLEEP_EXIT,
} = STREAM_EVENT;

/**
 * `blocks` blocks of about 1.5 KB each: frames of 1 to 40 events (now and then a sequence gap, a
 * wrong CRC, unknown types among the events) and runs of loose events (a SYNC with and without its
 * marker, padding, junk bytes), on four contexts. Calls nest up to 12 deep and stay open over many
 * blocks (a sixth of the events a tick of no time after the one before, so spans start together and
 * last no time), interrupts come within calls and nest, waits and sleeps pair up or do not, EXITs arrive
 * with nothing open, and every block's EPOCH adds 2^31 ticks, so timestamps pass 2^32 within a few
 * blocks.
 */
export function variedStream(blocks: number, seed = 1): Uint8Array {
  let x = seed >>> 0 || 1;
  const random = (n: number): number => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x % n;
  };
  const calls: number[][] = [[], [], [], []];
  const parts: ArrayLike<number>[] = [];
  let seq = 0;
  const nextEvent = (): number[] => {
    const ctx = random(4);
    const r = random(100);
    const delta = random(6) === 0 ? 0 : 1 + random(300);
    const stack = calls[ctx] as number[];
    if (r < 30 && stack.length < 12) {
      const fn = 0x0800_0001 + 0x40 * random(24);
      stack.push(fn);
      return event(ENTER, delta, fn, ctx);
    }
    if (r < 58) {
      stack.pop();
      return event(EXIT, delta, 0, ctx);
    }
    if (r < 66) return event(ISR_ENTER, delta, 10 + random(4), ctx);
    if (r < 74) return event(ISR_EXIT, delta, 0, ctx);
    if (r < 79) return event(SYNC_WAIT, delta, 0x2000_0000 + random(3), ctx);
    if (r < 84) return event(SYNC_ACQUIRED, delta, 0x2000_0000 + random(3), ctx);
    if (r < 88) return event(random(2) === 0 ? SLEEP_ENTER : SLEEP_EXIT, delta, 0, ctx);
    if (r < 91) return event(SLA_BREACH, delta, stack[stack.length - 1] ?? 0x0800_0001, ctx);
    return event(SWITCH, delta, random(4), ctx);
  };
  for (let b = 0; b < blocks; b++) {
    parts.push(event(EPOCH, 0, 0x8000_0000, 0));
    for (let f = 0; f < 3; f++) {
      const body = Array.from({ length: 1 + random(40) }, nextEvent);
      if (random(10) === 0) body.splice(random(body.length), 0, event(15 + random(200), 1, 0, 0), event(0, 1, 0, 0));
      if (random(12) === 0) seq += 1 + random(5);
      parts.push(frame(seq & 0xffff, body, random(25) === 0 ? 0x1234_5678 : undefined));
      seq++;
    }
    const loose = Array.from({ length: random(12) }, nextEvent);
    if (random(4) === 0) loose.push(event(SYNC, 1, random(2) === 0 ? kSyncPayload : 7, 0));
    if (random(4) === 0) loose.push([0, 0, 0, 0, 0, 0, 0, 0]);
    if (random(5) === 0) loose.push(Array.from({ length: 1 + random(7) }, () => 0xf0 + random(16)));
    parts.push(loose.flat());
  }
  return concat(...parts);
}
