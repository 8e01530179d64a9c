// The page's worker: runs the jobs of model/jobs on request, one at a time in arrival order (what
// a job holds for later jobs stays here between them), and answers each with its value (its
// buffers moved, not copied) and the User Timing measures it took, or the text of its failure.
// Bundled by Vite as a script of its own and started by the page's worker client
// (core/worker_client.ts).

import type { JobReply, JobRequest } from "../model/jobs/job.ts";
import { HeldValues, jobErrorText } from "../model/jobs/job.ts";
import { runJob } from "../model/jobs/jobs.ts";

interface WorkerScope {
  onmessage: ((event: MessageEvent<JobRequest>) => void) | null;
  postMessage(message: JobReply, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;
const held = new HeldValues();

scope.onmessage = (event) => {
  const { id } = event.data;
  let reply: JobReply;
  let transfer: Transferable[] = [];
  performance.clearMeasures();
  try {
    const answer = runJob(event.data, held);
    const measures = performance.getEntriesByType("measure").map((m) => ({
      name: m.name,
      start: performance.timeOrigin + m.startTime,
      duration: m.duration,
      detail: (m as PerformanceMeasure).detail as unknown,
    }));
    reply = { id, ok: true, value: answer.value, measures };
    transfer = [...answer.transfer];
  } catch (reason) {
    reply = { id, ok: false, error: jobErrorText(reason) };
  }
  performance.clearMeasures();
  scope.postMessage(reply, transfer);
};
