import { describe, expect, it } from "vitest";

import type { JobReply, JobRequest } from "../model/jobs/job.ts";
import type { WorkerClient } from "./worker_client.ts";
import { createWorkerClient, inlineWorkerClient, kWorkerFailedText } from "./worker_client.ts";

/** A worker stand-in: records requests and their transfer lists; the test answers them. */
class FakeWorker {
  static started = 0;
  onmessage: ((event: MessageEvent<JobReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  requests: { request: JobRequest; transfer: Transferable[] }[] = [];
  terminated = false;
  constructor() {
    FakeWorker.started++;
  }
  postMessage(request: JobRequest, transfer: Transferable[]): void {
    this.requests.push({ request, transfer });
  }
  terminate(): void {
    this.terminated = true;
  }
  reply(reply: JobReply): void {
    this.onmessage?.({ data: reply } as MessageEvent<JobReply>);
  }
}

/** run() with any job name: the client's plumbing does not depend on the table. */
const runAny = (
  client: WorkerClient,
  job: string,
  args: unknown,
  transfer?: ArrayBuffer[],
  worker?: number,
): Promise<unknown> =>
  (client.run as (job: string, args: unknown, transfer?: ArrayBuffer[], worker?: number) => Promise<unknown>)(
    job,
    args,
    transfer,
    worker,
  );

function fakeClient(): { client: WorkerClient; workers: FakeWorker[] } {
  const workers: FakeWorker[] = [];
  const client = createWorkerClient(() => {
    const w = new FakeWorker();
    workers.push(w);
    return w as unknown as Worker;
  });
  return { client, workers };
}

describe("createWorkerClient", () => {
  it("starts the worker on the first job only, and matches answers to requests by id", async () => {
    const { client, workers } = fakeClient();
    expect(workers).toHaveLength(0);
    const a = runAny(client, "a", 1);
    const b = runAny(client, "b", 2);
    expect(workers).toHaveLength(1);
    const [ra, rb] = (workers[0] as FakeWorker).requests.map((r) => r.request);
    (workers[0] as FakeWorker).reply({ id: (rb as JobRequest).id, ok: true, value: "second" });
    (workers[0] as FakeWorker).reply({ id: (ra as JobRequest).id, ok: false, error: "first failed" });
    await expect(b).resolves.toBe("second");
    await expect(a).rejects.toBe("first failed");
  });

  it("warms up one worker ahead of the jobs, which then run on it", () => {
    const { client, workers } = fakeClient();
    client.warm();
    client.warm();
    expect(workers).toHaveLength(1);
    void runAny(client, "a", 1);
    expect(workers).toHaveLength(1);
    expect((workers[0] as FakeWorker).requests).toHaveLength(1);
  });

  it("takes the job's measures again in the page's timeline", async () => {
    const { client, workers } = fakeClient();
    const job = runAny(client, "a", 1);
    const start = performance.timeOrigin + performance.now();
    const measures = [{ name: "worker-client-test: step", start, duration: 12.5, detail: { n: 3 } }];
    (workers[0] as FakeWorker).reply({ id: 1, ok: true, value: "done", measures });
    await expect(job).resolves.toBe("done");
    const [taken] = performance.getEntriesByName("worker-client-test: step") as PerformanceMeasure[];
    expect(taken?.duration).toBeCloseTo(12.5);
    expect(taken?.startTime).toBeCloseTo(start - performance.timeOrigin);
    expect(taken?.detail).toEqual({ n: 3 });
  });

  it("hands the listed buffers over with the request", () => {
    const { client, workers } = fakeClient();
    const buffer = new ArrayBuffer(8);
    void runAny(client, "a", { bytes: new Uint8Array(buffer) }, [buffer]);
    expect((workers[0] as FakeWorker).requests[0]?.transfer).toEqual([buffer]);
  });

  it("rejects every pending job when the worker fails, and starts a new one for the next", async () => {
    const { client, workers } = fakeClient();
    const a = runAny(client, "a", 1);
    const b = runAny(client, "b", 2);
    (workers[0] as FakeWorker).onerror?.({
      message: "refused by policy",
      preventDefault: () => undefined,
    } as ErrorEvent);
    await expect(a).rejects.toBe(`${kWorkerFailedText}: refused by policy`);
    await expect(b).rejects.toBe(`${kWorkerFailedText}: refused by policy`);
    expect((workers[0] as FakeWorker).terminated).toBe(true);
    void runAny(client, "c", 3);
    expect(workers).toHaveLength(2);
  });

  it("runs a job on the worker asked for; one worker's failure fails only its own jobs", async () => {
    const { client, workers } = fakeClient();
    const onFirst = runAny(client, "a", 1, [], 0);
    const onThird = runAny(client, "b", 2, [], 2);
    expect(workers).toHaveLength(2);
    expect(workers.map((w) => w.requests.map((r) => r.request.job))).toEqual([["a"], ["b"]]);
    (workers[1] as FakeWorker).onerror?.({ message: "gone", preventDefault: () => undefined } as ErrorEvent);
    await expect(onThird).rejects.toBe(`${kWorkerFailedText}: gone`);
    (workers[0] as FakeWorker).reply({
      id: (workers[0] as FakeWorker).requests[0]?.request.id ?? 0,
      ok: true,
      value: "a",
    });
    await expect(onFirst).resolves.toBe("a");
  });

  it("ignores an answer to no pending request", async () => {
    const { client, workers } = fakeClient();
    const a = runAny(client, "a", 1);
    const w = workers[0] as FakeWorker;
    w.reply({ id: 999, ok: true, value: "stray" });
    w.reply({ id: (w.requests[0] as { request: JobRequest }).request.id, ok: true, value: "mine" });
    await expect(a).resolves.toBe("mine");
  });
});

describe("inlineWorkerClient", () => {
  it("rejects a job that does not exist with its text", async () => {
    await expect(runAny(inlineWorkerClient(), "no-such-job", {})).rejects.toBe("No job named no-such-job");
  });

  it("moves the listed buffers as a worker would: the caller's copy is detached", async () => {
    const buffer = new ArrayBuffer(16);
    await runAny(inlineWorkerClient(), "no-such-job", { bytes: new Uint8Array(buffer) }, [buffer]).catch(() => null);
    expect(buffer.byteLength).toBe(0);
  });
});
