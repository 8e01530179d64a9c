// One animation-frame loop for every canvas on the page: a task asked for any number of times before
// the next frame runs once in it, and all tasks due share that one frame. A task asked for while the
// frame runs its tasks waits for the following frame.

export type FrameTask = () => void;

export interface FrameScheduler {
  /** Runs `task` in the next frame (once, however often it is asked for until then). */
  request(task: FrameTask): void;
  /** Drops `task` from the next frame. */
  cancel(task: FrameTask): void;
}

export interface FrameClock {
  requestAnimationFrame(callback: () => void): number;
  cancelAnimationFrame(handle: number): void;
}

const browserFrames: FrameClock = {
  requestAnimationFrame: (callback) => window.requestAnimationFrame(callback),
  cancelAnimationFrame: (handle) => window.cancelAnimationFrame(handle),
};

export function createFrameScheduler(clock: FrameClock = browserFrames): FrameScheduler {
  let due = new Set<FrameTask>();
  let handle: number | null = null;
  const run = (): void => {
    handle = null;
    const tasks = due;
    due = new Set();
    for (const task of tasks) task();
  };
  return {
    request(task) {
      due.add(task);
      if (handle === null) handle = clock.requestAnimationFrame(run);
    },
    cancel(task) {
      due.delete(task);
      if (due.size === 0 && handle !== null) {
        clock.cancelAnimationFrame(handle);
        handle = null;
      }
    },
  };
}
