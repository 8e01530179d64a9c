// The scroll state of one scroll box as a store for useSyncExternalStore: the offset, the height and
// whether it is scrolling. React renders a store's change synchronously, so rows that a scroll
// brings into view are in the DOM before the frame that shows the scroll is painted; a state set in
// a scroll listener would be rendered a task later, after a paint of the old rows at the new offset.

export interface ScrollView {
  readonly top: number;
  readonly height: number;
  /** True from a scroll until `settleMs` pass without one. */
  readonly scrolling: boolean;
}

/** What the watch reads of a scroll box. */
export interface ScrollBox {
  readonly scrollTop: number;
  readonly clientHeight: number;
  addEventListener(type: "scroll", listener: () => void, options: AddEventListenerOptions): void;
  removeEventListener(type: "scroll", listener: () => void): void;
}

/** Timers, so tests can drive the settling. */
export interface SettleTimer {
  set(callback: () => void, ms: number): number;
  clear(handle: number): void;
}

const windowTimer: SettleTimer = {
  set: (callback, ms) => window.setTimeout(callback, ms),
  clear: (handle) => window.clearTimeout(handle),
};

export class ScrollWatch {
  private view: ScrollView;
  private readonly settleMs: number;
  private readonly timer: SettleTimer;

  constructor(initialHeight: number, settleMs: number, timer: SettleTimer = windowTimer) {
    this.view = { top: 0, height: initialHeight, scrolling: false };
    this.settleMs = settleMs;
    this.timer = timer;
  }

  /** The current view; the same object until something changes. */
  readonly snapshot = (): ScrollView => this.view;

  /**
   * Follows `box` (its offset on each scroll, its offset and height on `measure()`, once at the
   * start), telling `notify` of every change until `stop()`. Without a box nothing is followed.
   */
  follow(box: ScrollBox | null, notify: () => void): { measure(): void; stop(): void } {
    if (!box) return { measure: () => {}, stop: () => {} };
    let settle: number | null = null;
    const publish = (next: ScrollView): void => {
      const v = this.view;
      if (v.top === next.top && v.height === next.height && v.scrolling === next.scrolling) return;
      this.view = next;
      notify();
    };
    const onScroll = (): void => {
      // The height comes from measure(): a scroll reads only the offset.
      publish({ top: box.scrollTop, height: this.view.height, scrolling: true });
      if (settle !== null) this.timer.clear(settle);
      settle = this.timer.set(() => {
        settle = null;
        publish({ ...this.view, scrolling: false });
      }, this.settleMs);
    };
    box.addEventListener("scroll", onScroll, { passive: true });
    const measure = (): void => publish({ ...this.view, top: box.scrollTop, height: box.clientHeight });
    measure();
    return {
      measure,
      stop: () => {
        box.removeEventListener("scroll", onScroll);
        if (settle !== null) this.timer.clear(settle);
      },
    };
  }
}
