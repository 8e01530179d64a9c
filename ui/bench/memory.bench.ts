// Where the page's JavaScript memory goes with a 65,535-record snapshot shown, in Chromium: a heap
// snapshot before and after loading the dump that tools/bench/bench-memory.sh loads in the real
// window (tools/bench/make_big_dump.py), each after a forced garbage collection, summarised by
// constructor (self size and count) and by node type. Prints the figures; asserts nothing.
//
//   cd ui && ../tools/build-ui.sh && npx playwright test -c bench/playwright.config.ts memory

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import type { CDPSession } from "@playwright/test";

import { kOrigin, test } from "../e2e/serve.ts";

interface HeapSnapshot {
  snapshot: { meta: { node_fields: string[]; node_types: [string[]] } };
  nodes: number[];
  strings: string[];
}

/** Self size and count per "type: constructor" of the live heap, after a garbage collection. */
async function heapByConstructor(cdp: CDPSession): Promise<Map<string, { size: number; count: number }>> {
  await cdp.send("HeapProfiler.collectGarbage");
  const chunks: string[] = [];
  const onChunk = (e: { chunk: string }): void => void chunks.push(e.chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", onChunk);
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  cdp.off("HeapProfiler.addHeapSnapshotChunk", onChunk);
  const heap = JSON.parse(chunks.join("")) as HeapSnapshot;
  const fields = heap.snapshot.meta.node_fields;
  const types = heap.snapshot.meta.node_types[0];
  const [typeAt, nameAt, sizeAt] = ["type", "name", "self_size"].map((f) => fields.indexOf(f)) as [
    number,
    number,
    number,
  ];
  const out = new Map<string, { size: number; count: number }>();
  for (let i = 0; i < heap.nodes.length; i += fields.length) {
    const type = types[heap.nodes[i + typeAt] as number] as string;
    // Objects by constructor, strings by their shape (digits as 9, hex numbers as 0x…); the rest by type.
    const raw = heap.strings[heap.nodes[i + nameAt] as number] as string;
    const name =
      type === "object" || type === "closure"
        ? raw
        : type.endsWith("string")
          ? raw.replace(/0x[0-9a-f]+/gi, "0x…").replace(/[0-9]/g, "9")
          : "";
    const key = `${type}${name ? `: ${name.slice(0, 60)}` : ""}`;
    const entry = out.get(key) ?? { size: 0, count: 0 };
    entry.size += heap.nodes[i + sizeAt] as number;
    entry.count += 1;
    out.set(key, entry);
  }
  return out;
}

const total = (m: Map<string, { size: number }>): number => [...m.values()].reduce((s, e) => s + e.size, 0);
const mib = (bytes: number): string => `${(bytes / 1048576).toFixed(1)} MiB`;

test("JavaScript heap before and after a 65,535-record snapshot", async ({ page, errors }) => {
  const dir = mkdtempSync(path.join(tmpdir(), "celqor-heap-"));
  try {
    const dump = path.join(dir, "max.bin");
    execFileSync(fileURLToPath(new URL("../../tools/bench/make_big_dump.py", import.meta.url)), [dump, "65535"]);
    await page.goto(`${kOrigin}/`);
    await page.getByRole("button", { name: /^Browse Snapshot/ }).waitFor();
    const cdp = await page.context().newCDPSession(page);
    const before = await heapByConstructor(cdp);
    await page
      .locator('input[data-picker="snapshot"]')
      .setInputFiles({ name: "max.bin", mimeType: "application/octet-stream", buffer: readFileSync(dump) });
    await page.getByText(/^Loaded max\.bin/).waitFor();
    await page.waitForTimeout(2000);
    const after = await heapByConstructor(cdp);

    const rows = [...after.entries()]
      .map(([key, a]) => {
        const b = before.get(key) ?? { size: 0, count: 0 };
        return { key, size: a.size - b.size, count: a.count - b.count };
      })
      .sort((x, y) => y.size - x.size)
      .slice(0, 30);
    console.log(`JS heap (self sizes): empty ${mib(total(before))}, loaded ${mib(total(after))}`);
    console.log("grown by (type: constructor, self size, count):");
    for (const r of rows)
      console.log(`  ${r.key.padEnd(70)} ${mib(r.size).padStart(10)} ${String(r.count).padStart(9)}`);
    console.log(errors.length ? `page errors: ${errors.join("; ")}` : "no page errors");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
