import { describe, expect, it } from "vitest";

import { ScrollWatch } from "./scroll_watch.ts";
import type { ScrollBox, SettleTimer } from "./scroll_watch.ts";

class FakeBox implements ScrollBox {
  scrollTop = 0;
  clientHeight = 300;
  listeners = new Set<() => void>();
  addEventListener(_type: "scroll", listener: () => void): void {
    this.listeners.add(listener);
  }
  removeEventListener(_type: "scroll", listener: () => void): void {
    this.listeners.delete(listener);
  }
  scrollTo(top: number): void {
    this.scrollTop = top;
    for (const listener of this.listeners) listener();
  }
}

class FakeTimer implements SettleTimer {
  private next = 1;
  pending = new Map<number, () => void>();
  set(callback: () => void): number {
    this.pending.set(this.next, callback);
    return this.next++;
  }
  clear(handle: number): void {
    this.pending.delete(handle);
  }
  fire(): void {
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const callback of due) callback();
  }
}

function setUp() {
  const box = new FakeBox();
  const timer = new FakeTimer();
  const watch = new ScrollWatch(800, 150, timer);
  let notified = 0;
  const following = watch.follow(box, () => notified++);
  return { box, timer, watch, following, notified: () => notified };
}

describe("ScrollWatch", () => {
  it("takes the box's offset and height when it starts following", () => {
    const { watch, notified } = setUp();
    expect(watch.snapshot()).toEqual({ top: 0, height: 300, scrolling: false });
    expect(notified()).toBe(1);
  });

  it("follows scrolls, scrolling until the settle timer runs out", () => {
    const { box, timer, watch } = setUp();
    box.scrollTo(520);
    expect(watch.snapshot()).toEqual({ top: 520, height: 300, scrolling: true });
    box.scrollTo(640);
    // One settle timer: each scroll starts it again.
    expect(timer.pending.size).toBe(1);
    timer.fire();
    expect(watch.snapshot()).toEqual({ top: 640, height: 300, scrolling: false });
  });

  it("keeps the same snapshot and stays quiet when nothing changed", () => {
    const { box, watch, following, notified } = setUp();
    box.scrollTo(100);
    const seen = watch.snapshot();
    const before = notified();
    box.scrollTo(100);
    following.measure();
    expect(watch.snapshot()).toBe(seen);
    expect(notified()).toBe(before);
  });

  it("takes a new height on measure, not on a scroll", () => {
    const { box, watch, following } = setUp();
    box.clientHeight = 500;
    box.scrollTo(40);
    expect(watch.snapshot().height).toBe(300);
    following.measure();
    expect(watch.snapshot().height).toBe(500);
  });

  it("stops listening and drops a pending settle on stop", () => {
    const { box, timer, watch, following } = setUp();
    box.scrollTo(60);
    following.stop();
    expect(box.listeners.size).toBe(0);
    expect(timer.pending.size).toBe(0);
    box.scrollTo(900);
    expect(watch.snapshot().top).toBe(60);
  });

  it("follows nothing without a box", () => {
    const watch = new ScrollWatch(800, 150, new FakeTimer());
    const following = watch.follow(null, () => {});
    following.measure();
    expect(watch.snapshot()).toEqual({ top: 0, height: 800, scrolling: false });
  });
});
