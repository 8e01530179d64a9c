import { describe, expect, it } from "vitest";

import { createFrameScheduler } from "./frame_scheduler.ts";

/** Animation frames the test runs by hand. */
function manualFrames() {
  const callbacks = new Map<number, () => void>();
  let next = 1;
  return {
    requested: () => callbacks.size,
    clock: {
      requestAnimationFrame: (callback: () => void) => {
        callbacks.set(next, callback);
        return next++;
      },
      cancelAnimationFrame: (handle: number) => void callbacks.delete(handle),
    },
    frame: () => {
      const due = [...callbacks.values()];
      callbacks.clear();
      for (const callback of due) callback();
    },
  };
}

describe("createFrameScheduler", () => {
  it("runs a task asked for many times within a frame once, and every due task in one frame", () => {
    const frames = manualFrames();
    const scheduler = createFrameScheduler(frames.clock);
    const runs: string[] = [];
    const timeline = () => runs.push("timeline");
    const treemap = () => runs.push("treemap");
    scheduler.request(timeline);
    scheduler.request(treemap);
    scheduler.request(timeline);
    expect(frames.requested()).toBe(1);
    frames.frame();
    expect(runs).toEqual(["timeline", "treemap"]);
    frames.frame();
    expect(runs).toHaveLength(2);
  });

  it("leaves a task asked for while the frame runs to the next frame", () => {
    const frames = manualFrames();
    const scheduler = createFrameScheduler(frames.clock);
    let runs = 0;
    const again = () => {
      runs++;
      if (runs === 1) scheduler.request(again);
    };
    scheduler.request(again);
    frames.frame();
    expect(runs).toBe(1);
    expect(frames.requested()).toBe(1);
    frames.frame();
    expect(runs).toBe(2);
  });

  it.each([
    { name: "the only task: no frame is left asked for", others: 0, requested: 0 },
    { name: "one of two: the other still runs", others: 1, requested: 1 },
  ])("cancel drops a task, $name", ({ others, requested }) => {
    const frames = manualFrames();
    const scheduler = createFrameScheduler(frames.clock);
    const ran: string[] = [];
    const dropped = () => ran.push("dropped");
    scheduler.request(dropped);
    if (others > 0) scheduler.request(() => ran.push("other"));
    scheduler.cancel(dropped);
    expect(frames.requested()).toBe(requested);
    frames.frame();
    expect(ran).toEqual(others > 0 ? ["other"] : []);
  });
});
