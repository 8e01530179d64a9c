import { describe, expect, it } from "vitest";

import type { FileContent } from "../bridge/commands.ts";
import { FileWatchPoller } from "./file_watch.ts";

const file = { id: 1, name: "fw.bin", path: "/tmp/fw.bin" };

/** A disk whose content the test changes; reads answer null while the revision is unchanged. */
function fakeDisk() {
  const disk = { content: "v1", fail: null as string | null };
  const read = (_id: number, previous: string | null): Promise<FileContent | null> => {
    if (disk.fail) return Promise.reject(disk.fail);
    return Promise.resolve(
      previous === disk.content ? null : { revision: disk.content, bytes: [...new TextEncoder().encode(disk.content)] },
    );
  };
  return { disk, read };
}

describe("FileWatchPoller", () => {
  it("reloads a new file after two stable reads, once, and not again while it is unchanged", async () => {
    const { disk, read } = fakeDisk();
    const loads: string[] = [];
    const poller = new FileWatchPoller(
      read,
      (_kind, _file, bytes) => (loads.push(new TextDecoder().decode(bytes)), Promise.resolve(true)),
      () => {},
    );
    poller.set("snapshot", file);
    await poller.poll();
    expect(loads).toEqual([]);
    await poller.poll();
    expect(loads).toEqual(["v1"]);
    await poller.poll();
    expect(loads).toEqual(["v1"]);
    disk.content = "v2";
    await poller.poll();
    disk.content = "v3"; // still being written
    await poller.poll();
    expect(loads).toEqual(["v1"]);
    await poller.poll();
    expect(loads).toEqual(["v1", "v3"]);
  });

  it("reports a failed reload once and keeps watching for recovery", async () => {
    const { disk, read } = fakeDisk();
    const reports: string[] = [];
    let good = false;
    const poller = new FileWatchPoller(
      read,
      () => (good ? Promise.resolve(true) : Promise.reject("Snapshot CRC-32 verification failed")),
      (m) => reports.push(m),
    );
    poller.set("snapshot", file);
    for (let i = 0; i < 4; i++) await poller.poll();
    expect(reports).toEqual([
      "Auto-reload fw.bin: Snapshot CRC-32 verification failed. Last valid data preserved; watching for recovery.",
    ]);
    good = true;
    disk.content = "fixed";
    await poller.poll();
    await poller.poll();
    expect(reports).toHaveLength(1);
  });

  it("reloads at most one kind per poll, the ELF first", async () => {
    const { read } = fakeDisk();
    const kinds: string[] = [];
    const poller = new FileWatchPoller(
      read,
      (kind) => (kinds.push(kind), Promise.resolve(true)),
      () => {},
    );
    poller.set("snapshot", file);
    poller.set("elf", { ...file, id: 2, name: "fw.elf" });
    await poller.poll();
    await poller.poll();
    expect(kinds).toEqual(["elf"]);
    await poller.poll();
    expect(kinds).toEqual(["elf", "snapshot"]);
  });

  it("a watch replaced during a read drops that read's answer", async () => {
    const { read } = fakeDisk();
    const loads: number[] = [];
    const holder: { poller?: FileWatchPoller } = {};
    const slowRead = async (id: number, previous: string | null) => {
      const answer = await read(id, previous);
      holder.poller?.set("snapshot", { ...file, id: 9 });
      return answer;
    };
    const poller = new FileWatchPoller(
      slowRead,
      (_k, f) => (loads.push(f.id), Promise.resolve(true)),
      () => {},
    );
    holder.poller = poller;
    poller.set("snapshot", file);
    await poller.poll();
    await poller.poll();
    expect(loads).toEqual([]);
  });
});
