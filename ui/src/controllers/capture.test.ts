import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { buildDump } from "../model/testing/bytes.ts";
import { resolvedColumnsAnswer } from "../model/testing/columns.ts";
import { crc32 } from "../model/formats/crc32.ts";
import { storeSymbolBundle } from "../model/symbols/symbol_cache.ts";
import type { SymbolMap } from "../model/symbols/symbol_map.ts";
import { captureSnapshot, installLiveCapture, processCapturedDump, toggleLiveCapture } from "./capture.ts";
import { calls, connectTcp, harness, packet, records } from "./capture_test_support.ts";
import type { Harness } from "./capture_test_support.ts";
import { advanceCaptureGeneration } from "./generations.ts";
import { deferred } from "../model/testing/deferred.ts";

const kNames: SymbolMap = new Map([
  [0x08000100, { name: "main", source: "main.c:1" }],
  [0x08000140, { name: "isr", source: "isr.c:2" }],
]);

function loadSymbols(h: Harness, identity: { checksum: number; dwarfHandle: number | null } | null): void {
  h.ctx.store.setState((s) => ({
    ...s,
    symbols: {
      ...s.symbols,
      loaded: kNames,
      identity: identity && { name: "fw.elf", sha256: null, hasDwarf: true, architecture: "Arm", ...identity },
    },
  }));
}

describe("processCapturedDump", () => {
  it("restores a cached build's symbols by the capture's ELF checksum and applies them", async () => {
    const h = harness();
    storeSymbolBundle(
      { name: "fw.elf", kind: "elf", checksum: 0xc0ffee, symbols: kNames },
      new Date(0),
      h.ctx.services.storage,
    );
    const dump = await processCapturedDump(h.ctx, packet(2, 0xc0ffee));
    expect(dump.records.map((r) => r.functionName)).toEqual(["main", "isr"]);
    expect(h.state().symbols.identity).toMatchObject({ name: "fw.elf", checksum: 0xc0ffee, dwarfHandle: null });
    expect(h.state().symbols.loaded?.size).toBe(2);
    expect(dump.symbolInfo).toEqual({ identity: h.state().symbols.identity, count: 2 });
  });

  it.each([
    ["another build", { checksum: 0x1234, dwarfHandle: null }, 0xc0ffee, ["0x08000100", "0x08000140"]],
    ["the same build", { checksum: 0xc0ffee, dwarfHandle: null }, 0xc0ffee, ["main", "isr"]],
    ["a capture without checksum", { checksum: 0x1234, dwarfHandle: null }, 0, ["main", "isr"]],
    ["a map file (no identity)", null, 0xc0ffee, ["main", "isr"]],
  ])("with symbols of %s", async (_name, identity, captured, names) => {
    const h = harness();
    loadSymbols(h, identity);
    const dump = await processCapturedDump(h.ctx, packet(2, captured));
    expect(dump.records.map((r) => r.functionName)).toEqual(names);
  });

  it("resolves caller sites in batches of 4096 and leaves the records as they were when one fails", async () => {
    const asked: number[][] = [];
    let fail = false;
    const h = harness({
      dwarf_resolve_return_addresses_columns: (args) => {
        const { addresses } = args as { addresses: number[] };
        asked.push(addresses);
        if (fail) throw "ELF debug data is no longer loaded; reload the ELF.";
        return resolvedColumnsAnswer(
          addresses.map((address) => ({
            address,
            frames: [{ function: "f", file: "f.c", line: address & 0xff }],
          })),
        );
      },
    });
    loadSymbols(h, { checksum: 1, dwarfHandle: 7 });
    const bytes = buildDump({ version: 5, records: records(5000, (i) => 0x20000000 + i * 4) });
    const dump = await processCapturedDump(h.ctx, bytes);
    expect(asked.map((a) => a.length)).toEqual([4096, 904]);
    expect(dump.records[4999]?.callerSourceLocation).toBe(`f.c:${(0x20000000 + 4999 * 4) & 0xff}`);
    fail = true;
    const plain = await processCapturedDump(h.ctx, bytes);
    expect(plain.records.some((r) => r.callerSourceLocation !== undefined)).toBe(false);
    expect(plain.records[1]?.callerName).toBe("0x20000004");
  });

  it("marks salvaged snapshots", async () => {
    const h = harness();
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, salvage: true } }));
    const dump = await processCapturedDump(h.ctx, packet(1));
    expect(dump.salvaged).toBe(true);
  });
});

describe("captureSnapshot", () => {
  it("shows the captured snapshot with progress while it arrives", async () => {
    const reply = deferred<number[]>();
    const bytes = packet(3);
    const h = harness({
      tcp_capture: (args, fake) => {
        fake.post((args as { progress: { id: number } }).progress.id, { received: 10, expected: bytes.length });
        return reply.promise;
      },
    });
    await connectTcp(h);
    const running = captureSnapshot(h.ctx);
    await vi.waitFor(() => expect(h.state().target.captureProgress).toEqual({ received: 10, expected: bytes.length }));
    expect(h.state().target.operation).toBe("Capturing target snapshot.");
    reply.resolve([...Array.from("ok\n", (c) => c.charCodeAt(0)), ...bytes]);
    await running;
    expect(h.state().feedback.status).toBe(
      `Captured ${bytes.length} bytes from hardware: PROF-BIN v5, 3 records. CRC-32 VALID.`,
    );
    expect(h.state().session.currentDump?.records).toHaveLength(3);
    expect(h.state().session.source).toBe("HARDWARE");
    expect(h.state().view.selected?.fnAddress).toBe(0x08000100);
    expect([h.state().target.captureProgress, h.state().target.operation]).toEqual([null, null]);
  });

  it("refuses while live capture runs, sending nothing", async () => {
    const h = harness({ tcp_capture: () => Array.from(packet()) });
    await connectTcp(h);
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, live: true } }));
    await captureSnapshot(h.ctx);
    expect(h.state().feedback.error?.title).toBe("Capture not started");
    expect(calls(h.bridge, "tcp_capture")).toBe(0);
  });

  it("drops a reply that arrives after a newer source took over", async () => {
    const reply = deferred<number[]>();
    const h = harness({ tcp_capture: () => reply.promise });
    await connectTcp(h);
    const running = captureSnapshot(h.ctx);
    await vi.waitFor(() => expect(calls(h.bridge, "tcp_capture")).toBe(1));
    advanceCaptureGeneration(h.ctx);
    reply.resolve(Array.from(packet()));
    await running;
    expect(h.state().session.currentDump).toBeNull();
    expect(h.state().feedback.status).toBe("Sending prof-dump to target and streaming binary telemetry...");
    expect(h.state().target.operation).toBeNull();
  });

  it("parses a reply that arrives after its generation moved on, then drops it", async () => {
    const reply = deferred<number[]>();
    const h = harness({ tcp_capture: () => reply.promise });
    storeSymbolBundle(
      { name: "fw.elf", kind: "elf", checksum: 0xc0ffee, symbols: kNames },
      new Date(0),
      h.ctx.services.storage,
    );
    await connectTcp(h);
    const running = captureSnapshot(h.ctx);
    await vi.waitFor(() => expect(calls(h.bridge, "tcp_capture")).toBe(1));
    advanceCaptureGeneration(h.ctx);
    reply.resolve(Array.from(packet(2, 0xc0ffee)));
    await running;
    expect(calls(h.bridge, "parse_dump_columns")).toBe(1);
    // The parse restored the cached build's symbols; the snapshot itself is not shown.
    expect(h.state().symbols.identity).toMatchObject({ name: "fw.elf", checksum: 0xc0ffee });
    expect(h.state().session.currentDump).toBeNull();
    expect(h.state().feedback.error).toBeNull();
    expect(h.state().target.operation).toBeNull();
  });

  it("reports an incomplete reply and keeps the last snapshot", async () => {
    let reply = Array.from(packet(2));
    const h = harness({ tcp_capture: () => reply });
    await connectTcp(h);
    await captureSnapshot(h.ctx);
    const first = h.state().session.currentDump;
    reply = reply.slice(0, 50);
    await captureSnapshot(h.ctx);
    expect(h.state().feedback.error).toMatchObject({
      title: "Hardware capture failed",
      detail: "Incomplete PROF-BIN response (50 bytes received).",
    });
    expect(h.state().session.currentDump).toBe(first);
    expect(h.state().target.connected).toBe(true);
  });

  it.each([
    ["TCP target closed connection during capture", true],
    ["Cannot clear TCP input: Connection reset by peer (os error 104)", true],
    ["No telemetry response received from TCP target", false],
    ["TCP capture exceeds 4 MiB", false],
  ])("after %j the link is closed: %s", async (text, lost) => {
    const h = harness({
      tcp_capture: () => {
        throw text;
      },
    });
    await connectTcp(h);
    await captureSnapshot(h.ctx);
    expect(h.state().target.connected).toBe(!lost);
    expect(h.state().feedback.error?.title).toBe(lost ? "Target disconnected" : "Hardware capture failed");
  });

  it("closes the link and reports a lost target", async () => {
    const h = harness({
      tcp_capture: () => {
        throw "TCP target closed connection during capture";
      },
    });
    await connectTcp(h);
    await captureSnapshot(h.ctx);
    expect(h.state().feedback.error).toEqual({
      title: "Target disconnected",
      detail:
        "Target disconnected: TCP target closed connection during capture. Reconnect the device and select Connect. Last capture preserved.",
      guidance: "The last successful capture is retained. Use Target to reconnect explicitly.",
    });
    expect(h.state().target.connected).toBe(false);
    expect(calls(h.bridge, "tcp_disconnect")).toBe(1);
  });
});

// The live loop restarts when the session's source changes, so the tests start from a hardware
// session: the first poll of a file session would otherwise be followed by a second one at once.
function fromHardwareSession(h: Harness): void {
  h.ctx.store.setState((s) => ({ ...s, session: { ...s.session, source: "HARDWARE" } }));
}

describe("live capture", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("polls with a 1200 ms time-out and an 800 ms pause until the target is lost", async () => {
    let polls = 0;
    const timeouts: number[] = [];
    const h = harness({
      tcp_capture: (args) => {
        timeouts.push((args as { timeoutMs: number }).timeoutMs);
        polls++;
        if (polls === 4) throw "Cannot clear TCP input: Connection reset by peer (os error 104)";
        return Array.from(packet(polls));
      },
    });
    await connectTcp(h);
    fromHardwareSession(h);
    const stop = installLiveCapture(h.ctx);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(1);
    expect(h.state().feedback.status).toMatch(/^Live hardware poll: \d+ bytes, 1 records\. CRC-32 VALID at .+[^.]$/);
    await vi.advanceTimersByTimeAsync(799);
    expect(polls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls).toBe(2);
    await vi.advanceTimersByTimeAsync(800);
    expect(h.state().session.currentDump?.records).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(800);
    expect(timeouts).toEqual([1200, 1200, 1200, 1200]);
    expect(h.state().target).toMatchObject({ live: false, connected: false });
    expect(h.state().feedback.error?.title).toBe("Target disconnected");
    expect(h.state().session.currentDump?.records).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(5000);
    expect(polls).toBe(4);
    stop();
  });

  it("keeps the shown records of a poll that brings them unchanged, and only those, parsing a packet once", async () => {
    // Polls 1 and 2 answer the same two records; poll 3 a third one besides them.
    let polls = 0;
    const h = harness({ tcp_capture: () => Array.from(packet(++polls < 3 ? 2 : 3)) });
    await connectTcp(h);
    fromHardwareSession(h);
    const stop = installLiveCapture(h.ctx);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    const first = h.state().session.currentDump;
    await vi.advanceTimersByTimeAsync(800);
    const second = h.state().session.currentDump;
    expect(polls).toBe(2);
    // The same packet again is not parsed again.
    expect(calls(h.bridge, "parse_dump_columns")).toBe(1);
    expect(second).not.toBe(first);
    expect(second?.records).toBe(first?.records);
    await vi.advanceTimersByTimeAsync(800);
    const third = h.state().session.currentDump?.records ?? [];
    expect(calls(h.bridge, "parse_dump_columns")).toBe(2);
    expect(third).toHaveLength(3);
    expect(third.map((r, i) => r === first?.records[i])).toEqual([true, true, false]);
    stop();
  });

  it("reports other poll failures and goes on polling", async () => {
    let polls = 0;
    const h = harness({
      tcp_capture: () => {
        polls++;
        if (polls === 1) throw "No telemetry response received from TCP target";
        return Array.from(packet(1));
      },
    });
    await connectTcp(h);
    fromHardwareSession(h);
    const stop = installLiveCapture(h.ctx);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.state().feedback.error).toMatchObject({
      title: "Live capture failed",
      detail: "No telemetry response received from TCP target",
    });
    expect(h.state().target.live).toBe(true);
    await vi.advanceTimersByTimeAsync(800);
    expect(polls).toBe(2);
    expect(h.state().session.currentDump).not.toBeNull();
    stop();
  });

  it("restarted while a poll is in flight, waits for that poll instead of failing", async () => {
    const replies = [deferred<number[]>(), deferred<number[]>()];
    let polls = 0;
    const h = harness({ tcp_capture: () => (replies[polls++] as { promise: Promise<number[]> }).promise });
    await connectTcp(h);
    fromHardwareSession(h);
    const stop = installLiveCapture(h.ctx);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(1);
    // A change of salvage mode restarts the loop while the first poll is still out.
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, salvage: true } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(1);
    replies[0]?.resolve(Array.from(packet(1)));
    await vi.advanceTimersByTimeAsync(0);
    // The cancelled loop's answer is dropped; the fresh loop polls at once.
    expect(h.state().session.currentDump).toBeNull();
    expect(polls).toBe(2);
    replies[1]?.resolve(Array.from(packet(2)));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.state().feedback.error).toBeNull();
    expect(h.state().session.currentDump?.records).toHaveLength(2);
    expect(h.state().session.currentDump?.salvaged).toBe(true);
    stop();
  });

  it("marks the link closed when a poll that nobody waits for any more finds the target lost", async () => {
    const reply = deferred<number[]>();
    const h = harness({ tcp_capture: () => reply.promise });
    await connectTcp(h);
    fromHardwareSession(h);
    const stop = installLiveCapture(h.ctx);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    advanceCaptureGeneration(h.ctx);
    reply.reject("TCP target closed connection during capture");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.state().target.connected).toBe(false);
    expect(h.state().feedback.error).toBeNull();
    stop();
  });

  it("stops without polling when the link is not connected", async () => {
    const h = harness({ tcp_capture: () => Array.from(packet()) });
    const stop = installLiveCapture(h.ctx);
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, transport: "SEGGER_RTT", live: true } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.state().feedback.status).toBe("Cannot start live capture: RTT target is not connected.");
    expect(h.state().target.live).toBe(false);
    expect(calls(h.bridge, "tcp_capture")).toBe(0);
    stop();
  });

  it("refuses to start while another operation runs, or without a connected target", async () => {
    const h = harness();
    await toggleLiveCapture(h.ctx);
    expect(h.state().feedback.error?.title).toBe("Live capture unavailable");
    h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, operation: "Connecting target." } }));
    await toggleLiveCapture(h.ctx);
    expect(h.state().feedback.error).toMatchObject({
      title: "Live capture not started",
      detail: "Another operation is still in progress.",
    });
    expect(h.state().target.live).toBe(false);
  });

  it("names a live poll from the cache and restarts at once", async () => {
    const checksum = crc32(Uint8Array.from([1, 2, 3]));
    let polls = 0;
    const h = harness({
      tcp_capture: () => {
        polls++;
        return Array.from(packet(2, checksum));
      },
    });
    storeSymbolBundle({ name: "fw.elf", kind: "elf", checksum, symbols: kNames }, new Date(0), h.ctx.services.storage);
    await connectTcp(h);
    fromHardwareSession(h);
    const stop = installLiveCapture(h.ctx);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(2);
    expect(h.state().session.currentDump?.records.map((r) => r.functionName)).toEqual(["main", "isr"]);
    stop();
  });
});
