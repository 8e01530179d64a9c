// Jobs: pure work that the page runs off its main thread, in a Web Worker. A job takes arguments
// that structured cloning can copy (typed arrays, plain objects, Maps) and answers a value plus the
// buffers to move rather than copy: each is listed once, and the side that sent it can no longer
// read it. The messages between the page and the worker are the envelopes below.

/** A job's answer: its value and the buffers under it that travel without a copy. */
export interface JobAnswer<T> {
  readonly value: T;
  readonly transfer: readonly ArrayBuffer[];
}

/**
 * What jobs leave in the worker for later jobs of the same task (a stream opened piece by piece),
 * each under an id of its own until a job releases it.
 */
export class HeldValues {
  private next = 1;
  private readonly values = new Map<number, unknown>();

  /** Keeps `value`; answers its id. */
  hold(value: unknown): number {
    const id = this.next++;
    this.values.set(id, value);
    return id;
  }

  /** The value held under `id`; undefined when none is (never held, or released). */
  get(id: number): unknown {
    return this.values.get(id);
  }

  release(id: number): void {
    this.values.delete(id);
  }
}

/** A job: its arguments (and what earlier jobs hold) to its answer. */
export type Job<A, T> = (args: A, held: HeldValues) => JobAnswer<T>;

/** The page's request: job `job` with `args`, answered under the same `id`. */
export interface JobRequest {
  readonly id: number;
  readonly job: string;
  readonly args: unknown;
}

/**
 * A User Timing measure a job took in the worker, its start in milliseconds since the epoch (the
 * worker's and the page's clocks count from different origins), for the page to take again.
 */
export interface JobMeasure {
  readonly name: string;
  readonly start: number;
  readonly duration: number;
  readonly detail: unknown;
}

/**
 * The worker's answer to request `id`: the job's value and the measures it took, or the text of
 * what went wrong.
 */
export type JobReply =
  | { readonly id: number; readonly ok: true; readonly value: unknown; readonly measures?: readonly JobMeasure[] }
  | {
      readonly id: number;
      readonly ok: false;
      readonly error: string;
    };

/** The buffers under `views`, each once, for a transfer list. */
export function buffersOf(views: Iterable<ArrayBufferView>): ArrayBuffer[] {
  const out = new Set<ArrayBuffer>();
  for (const view of views) out.add(view.buffer as ArrayBuffer);
  return [...out];
}

/** The text of a failure inside a job. */
export function jobErrorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
