// Every job the page's worker runs, by name: the one table that the worker serves and the page's
// worker client is typed over. A part of the page adds its jobs as a table of its own, spread here.

import type { HeldValues, Job, JobAnswer, JobRequest } from "./job.ts";
import { STREAM_JOBS } from "./stream_jobs.ts";
import { STREAM_PIECE_JOBS } from "./stream_piece_jobs.ts";

export const WORKER_JOBS = {
  ...STREAM_JOBS,
  ...STREAM_PIECE_JOBS,
} satisfies Record<string, Job<never, unknown>>;

export type WorkerJobs = typeof WORKER_JOBS;
export type JobName = keyof WorkerJobs;
export type JobArgs<K extends JobName> = WorkerJobs[K] extends Job<infer A, unknown> ? A : never;
export type JobValue<K extends JobName> = WorkerJobs[K] extends Job<never, infer T> ? T : never;

export function isJobName(name: string): name is JobName {
  return Object.hasOwn(WORKER_JOBS, name);
}

/**
 * Runs the job a request names, with what earlier jobs hold; throws the text of a failure (an
 * unknown job among them).
 */
export function runJob(request: JobRequest, held: HeldValues): JobAnswer<unknown> {
  if (!isJobName(request.job)) throw `No job named ${request.job}`;
  const job = WORKER_JOBS[request.job] as (args: unknown, held: HeldValues) => JobAnswer<unknown>;
  return job(request.args, held);
}
