import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { buildDump, concat, wrapCrsh } from "../testing/bytes.ts";
import { cutProfPacket, locateProfFrame } from "./packet_cut.ts";

const dir = fileURLToPath(new URL("../../../../testdata/packet/", import.meta.url));

// The back end's locator answers the first candidate whose header fits, complete or not; the
// page answers the first complete packet. Where the two differ, the page's answer is given here.
const pageDiffers: Record<string, { offset: number; length: number } | null> = {
  // Only the header of a 1000-record packet arrived: nothing complete to cut.
  header_only_v3: null,
  // The first candidate's header is cut short; the complete version 2 packet after it is found.
  incomplete_hides_later: { offset: 8, length: 20 },
};

const golden = readdirSync(dir)
  .filter((f) => f.endsWith(".bin"))
  .sort()
  .map((f) => f.slice(0, -4));

describe("locateProfFrame over the link's golden packet cases", () => {
  it("finds the cases", () => {
    expect(golden.length).toBeGreaterThanOrEqual(10);
  });

  it.each(golden)("%s", (name) => {
    const bytes = new Uint8Array(readFileSync(`${dir}${name}.bin`));
    const backEnd = JSON.parse(readFileSync(`${dir}${name}.json`, "utf8")) as {
      offset: number;
      totalLength: number;
    } | null;
    const want =
      name in pageDiffers ? pageDiffers[name] : backEnd && { offset: backEnd.offset, length: backEnd.totalLength };
    if (!(name in pageDiffers) && backEnd) {
      // Every packet the back end locates in a golden case is complete unless listed above.
      expect(backEnd.offset + backEnd.totalLength).toBeLessThanOrEqual(bytes.length);
    }
    expect(locateProfFrame(bytes)).toEqual(want);
  });
});

describe("cutProfPacket", () => {
  const v3 = buildDump({ version: 3, records: [{ fn: 0x100, calls: 1, total: 10, min: 10, max: 10 }] });
  const v5 = buildDump({ version: 5, records: [{ fn: 0x200, caller: 0x300, calls: 2, total: 20, min: 5, max: 15 }] });

  it.each([
    ["a bad version before a packet", concat([0x50, 0x52, 0x4f, 0x46, 9, 0, 0, 0], v3), v3],
    // The first packet declares 1000 records; only its header arrived.
    [
      "an incomplete packet before a complete one",
      concat(buildDump({ version: 5, declared: 1000 }).subarray(0, 32), v3),
      v3,
    ],
    [
      "text before and after",
      concat(
        Array.from("boot\r\n", (c) => c.charCodeAt(0)),
        v3,
        [0x0a],
      ),
      v3,
    ],
    ["a crash header in front", wrapCrsh(v5, 1), v5],
  ])("answers only the packet: %s", (_name, reply, packet) => {
    expect(cutProfPacket(reply)).toEqual(packet);
  });

  it.each([
    ["a truncated packet", v5.subarray(0, v5.length - 1)],
    ["an empty reply", new Uint8Array(0)],
    ["a header that does not fit", v5.subarray(0, 20)],
  ])("answers nothing for %s", (_name, reply) => {
    expect(cutProfPacket(reply)).toBeNull();
  });

  it("cuts a copy, not a view", () => {
    const reply = concat([1, 2, 3], v3);
    const packet = cutProfPacket(reply) as Uint8Array;
    reply[3] = 0;
    expect(packet[0]).toBe(0x50);
  });

  it("finds the largest packet the rule allows", () => {
    const n = 32 + 65535 * 48 + 96 + 4;
    const bytes = new Uint8Array(n + 7);
    bytes.set([0x50, 0x52, 0x4f, 0x46, 5, 0, 0xff, 0xff], 7);
    bytes[7 + 23] = 1;
    expect(n).toBe(3_145_812);
    expect(locateProfFrame(bytes)).toEqual({ offset: 7, length: n });
    expect(locateProfFrame(bytes.subarray(0, n + 6))).toBeNull();
  });
});
