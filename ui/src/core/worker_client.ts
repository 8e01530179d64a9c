// The page's client of its workers: typed requests over postMessage, each answered once, buffers
// moved (not copied) both ways when the caller lists them. A job runs on the page's first worker
// unless the caller names another (jobs that build on what earlier jobs hold there, or work that
// runs beside the first worker's); each worker starts on its first job (or when a caller warms the
// first up ahead of one), so the page's start never waits for one. Where no worker can run
// (tests), the inline client runs the same jobs in this thread with the same copying rules:
// arguments are cloned as postMessage would clone them, and listed buffers are moved.

import type { JobMeasure, JobReply, JobRequest } from "../model/jobs/job.ts";
import { HeldValues, jobErrorText } from "../model/jobs/job.ts";
import type { JobArgs, JobName, JobValue } from "../model/jobs/jobs.ts";
import { runJob } from "../model/jobs/jobs.ts";

export interface WorkerClient {
  /**
   * Runs `job` with `args` on worker `worker` (0, the first, by default); `transfer` lists buffers
   * under `args` to move to the worker (the caller can no longer read them). Jobs given to one
   * worker run one after another in the order given; jobs of different workers run at once.
   * Rejects with the error text of the job, or of the worker's failure.
   */
  run<K extends JobName>(
    job: K,
    args: JobArgs<K>,
    transfer?: readonly ArrayBuffer[],
    worker?: number,
  ): Promise<JobValue<K>>;
  /**
   * Starts the first worker now unless it runs, so that a job soon to come does not wait for its
   * start (which takes a moment in the web view: a thread, a script load, a module's compilation).
   */
  warm(): void;
}

/** The text every pending job of a worker rejects with when the worker fails to start or stops. */
export const kWorkerFailedText = "The page's background worker stopped";

interface Pending {
  resolve(value: unknown): void;
  reject(reason: string): void;
}

/**
 * Takes a job's measures again in the page's own timeline, where profilers and benchmarks read
 * them; a measure the engine refuses is left out.
 */
function retakeMeasures(measures: readonly JobMeasure[]): void {
  for (const m of measures) {
    try {
      performance.measure(m.name, { start: m.start - performance.timeOrigin, duration: m.duration, detail: m.detail });
    } catch {
      // Only a record for profilers: nothing depends on it.
    }
  }
}

/**
 * A client of the workers that `start` makes (each once, on its first job; again after a failure).
 */
export function createWorkerClient(start: () => Worker): WorkerClient {
  const workers: (Worker | null)[] = [];
  let next = 1;
  const pending = new Map<number, Pending & { worker: number }>();

  const failAll = (slot: number, detail: string): void => {
    workers[slot]?.terminate();
    workers[slot] = null;
    const waiting = [...pending].filter(([, p]) => p.worker === slot);
    for (const [id] of waiting) pending.delete(id);
    for (const [, p] of waiting) p.reject(detail ? `${kWorkerFailedText}: ${detail}` : kWorkerFailedText);
  };
  const started = (slot: number): Worker => {
    const running = workers[slot];
    if (running) return running;
    const w = start();
    w.onmessage = (event: MessageEvent<JobReply>) => {
      const reply = event.data;
      const p = pending.get(reply.id);
      if (!p) return;
      pending.delete(reply.id);
      if (reply.ok) {
        retakeMeasures(reply.measures ?? []);
        p.resolve(reply.value);
      } else {
        p.reject(reply.error);
      }
    };
    w.onerror = (event: ErrorEvent) => {
      event.preventDefault();
      failAll(slot, event.message ?? "");
    };
    w.onmessageerror = () => failAll(slot, "an answer could not be read");
    workers[slot] = w;
    return w;
  };

  return {
    warm(): void {
      try {
        started(0);
      } catch {
        // The first job starts it again and reports the failure.
      }
    },
    run<K extends JobName>(
      job: K,
      args: JobArgs<K>,
      transfer: readonly ArrayBuffer[] = [],
      worker = 0,
    ): Promise<JobValue<K>> {
      return new Promise<JobValue<K>>((resolve, reject) => {
        const id = next++;
        pending.set(id, { resolve: resolve as (value: unknown) => void, reject, worker });
        const request: JobRequest = { id, job, args };
        try {
          started(worker).postMessage(request, [...transfer]);
        } catch (reason) {
          pending.delete(id);
          reject(jobErrorText(reason));
        }
      });
    },
  };
}

/** Runs the jobs in this thread, after the caller's turn, cloning and moving as postMessage would. */
export function inlineWorkerClient(): WorkerClient {
  const held = new HeldValues();
  return {
    warm(): void {},
    run<K extends JobName>(job: K, args: JobArgs<K>, transfer: readonly ArrayBuffer[] = []): Promise<JobValue<K>> {
      return new Promise<JobValue<K>>((resolve, reject) => {
        let request: JobRequest;
        try {
          request = { id: 0, job, args: structuredClone(args, { transfer: [...transfer] }) };
        } catch (reason) {
          reject(jobErrorText(reason));
          return;
        }
        queueMicrotask(() => {
          try {
            const answer = runJob(request, held);
            resolve(structuredClone(answer.value, { transfer: [...answer.transfer] }) as JobValue<K>);
          } catch (reason) {
            reject(jobErrorText(reason));
          }
        });
      });
    },
  };
}

/** The page's worker: the bundled entry as an ES module worker from the page's own origin. */
export function pageWorker(): Worker {
  return new Worker(new URL("../worker/entry.ts", import.meta.url), { type: "module", name: "celqor-jobs" });
}
