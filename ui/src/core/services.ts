// What the page needs from its host, behind one object so controllers can be tested with fakes:
// the back-end bridge, local storage, time, downloads and the confirmation dialog; and the page's
// services that are not data (the target link clients, the update service, the file pickers, the
// file watch, the worker). Nothing else keeps such objects: the store holds the data, this container the rest.

import type { Bridge } from "../bridge/index.ts";
import { createFakeBridge } from "../bridge/index.ts";
import type { StorageLike } from "../model/symbols/symbol_cache.ts";
import { createFilePickers } from "./file_pickers.ts";
import type { FilePickers } from "./file_pickers.ts";
import { FileWatch } from "./file_watch.ts";
import { createTargetClients } from "./target_clients.ts";
import type { TargetClients } from "./target_clients.ts";
import { UpdateService } from "./update_service.ts";
import { createWorkerClient, inlineWorkerClient, pageWorker } from "./worker_client.ts";
import type { WorkerClient } from "./worker_client.ts";

export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): number;
  clearTimeout(id: number): void;
  setInterval(fn: () => void, ms: number): number;
  clearInterval(id: number): void;
  /**
   * Runs `fn` in a task just after the next frame is drawn, or after a short while when the page
   * draws no frames (a hidden window).
   */
  afterNextFrame(fn: () => void): void;
}

export type DownloadData = Blob | Uint8Array | string;

export interface Services {
  bridge: Bridge;
  /** Local storage; null where the web view refuses it. */
  storage: StorageLike | null;
  clock: Clock;
  /** Saves a file through the host's download flow; rejects with an error text when it fails. */
  download(name: string, mime: string, data: DownloadData): Promise<void>;
  confirm(text: string): Promise<boolean>;
  /** The target link clients over the bridge, one per link kind. */
  targets: TargetClients;
  /** The update service over the bridge; it keeps the release the last check found. */
  updates: UpdateService;
  /** The hidden file inputs, registered by the imports feature and opened by actions. */
  pickers: FilePickers;
  /** The watched-file poller and the watch selections' generations. */
  watch: FileWatch;
  /** The page's worker, which runs the jobs that would hold the main thread up. */
  worker: WorkerClient;
}

/** The page's services over `bridge` that are not the host's. */
function pageServices(bridge: Bridge): Pick<Services, "targets" | "updates" | "pickers" | "watch"> {
  return {
    targets: createTargetClients(bridge),
    updates: new UpdateService(bridge),
    pickers: createFilePickers(),
    watch: new FileWatch(),
  };
}

/** How long `afterNextFrame` waits for a frame before it runs anyway. */
const kNoFrameWaitMs = 100;

export const browserClock: Clock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (id) => window.clearTimeout(id),
  setInterval: (fn, ms) => window.setInterval(fn, ms),
  clearInterval: (id) => window.clearInterval(id),
  afterNextFrame: (fn) => {
    let ran = false;
    const once = () => {
      if (ran) return;
      ran = true;
      window.clearTimeout(fallback);
      fn();
    };
    const fallback = window.setTimeout(once, kNoFrameWaitMs);
    window.requestAnimationFrame(() => window.setTimeout(once, 0));
  },
};

// WebKit fetches a blob URL asynchronously after the click; revoking it at once can cancel the
// download, so the URL lives this long.
const kBlobUrlLifetimeMs = 60_000;

function toBlob(mime: string, data: DownloadData): Blob {
  if (data instanceof Blob) return data;
  return new Blob([typeof data === "string" ? data : new Uint8Array(data)], { type: mime });
}

/** Downloads by a link click on a blob URL: the desktop shell turns it into a saved file. */
export function linkDownload(name: string, mime: string, data: DownloadData): Promise<void> {
  try {
    const url = URL.createObjectURL(toBlob(mime, data));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.rel = "noopener";
    document.body.append(link);
    link.click();
    link.remove();
    window.setTimeout(() => URL.revokeObjectURL(url), kBlobUrlLifetimeMs);
    return Promise.resolve();
  } catch (reason) {
    return Promise.reject(reason instanceof Error ? reason.message : String(reason));
  }
}

function browserStorage(): StorageLike | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function browserServices(bridge: Bridge): Services {
  return {
    bridge,
    storage: browserStorage(),
    clock: browserClock,
    download: linkDownload,
    confirm: (text) => Promise.resolve(window.confirm(text)),
    ...pageServices(bridge),
    worker: typeof Worker === "undefined" ? inlineWorkerClient() : createWorkerClient(pageWorker),
  };
}

/** An in-memory storage for tests. */
export function memoryStorage(): StorageLike & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
  };
}

export interface FakeDownload {
  name: string;
  mime: string;
  data: DownloadData;
}

/**
 * Services for tests: the fake bridge (or the one given), memory storage, real timers (use
 * vi.useFakeTimers), and the page's services over that bridge.
 */
export function createFakeServices(overrides: Partial<Services> = {}): Services & { downloads: FakeDownload[] } {
  const downloads: FakeDownload[] = [];
  const bridge = overrides.bridge ?? createFakeBridge();
  return {
    bridge,
    storage: memoryStorage(),
    clock: {
      now: () => Date.now(),
      setTimeout: (fn, ms) => setTimeout(fn, ms) as unknown as number,
      clearTimeout: (id) => clearTimeout(id),
      setInterval: (fn, ms) => setInterval(fn, ms) as unknown as number,
      clearInterval: (id) => clearInterval(id),
      afterNextFrame: (fn) => void setTimeout(fn, 0),
    },
    download: (name, mime, data) => {
      downloads.push({ name, mime, data });
      return Promise.resolve();
    },
    confirm: () => Promise.resolve(true),
    ...pageServices(bridge),
    worker: inlineWorkerClient(),
    downloads,
    ...overrides,
  };
}
