// Watched files (desktop shell only): the user picks a snapshot or an ELF in the native dialog, the
// poller reads it every second through the back end, and a changed file is reloaded once it has
// stayed the same for one interval. Bad content is reported once; the data loaded last stays.

import type { ActionContext } from "../core/actions.ts";
import type { SelectedFile, WatchKind } from "../core/state.ts";
import { callCommand } from "../bridge/commands.ts";
import type { FileContent } from "../bridge/commands.ts";
import { errorText, setStatus } from "./feedback.ts";
import { advanceCaptureGeneration, stopLive } from "./generations.ts";

export const kPollIntervalMs = 1000;

interface WatchEntry {
  file: SelectedFile;
  revision: string | null;
  pending: FileContent | null;
  error: string | null;
}

export type ReadWatch = (id: number, previousRevision: string | null) => Promise<FileContent | null>;
/** Loads the pending bytes; answers false when the result was dropped (try again next poll). */
export type ReloadWatch = (
  kind: WatchKind,
  file: SelectedFile,
  bytes: Uint8Array,
  stillCurrent: () => boolean,
) => Promise<boolean>;

/** Polls the watched files; at most one reload per poll, one poll at a time. */
export class FileWatchPoller {
  private readonly entries = new Map<WatchKind, WatchEntry>();
  private busy = false;

  constructor(
    private readonly read: ReadWatch,
    private readonly reload: ReloadWatch,
    private readonly report: (message: string) => void,
  ) {}

  /** Watches `file` for `kind`; answers the previous selection of that kind. */
  set(kind: WatchKind, file: SelectedFile): SelectedFile | null {
    const previous = this.entries.get(kind)?.file ?? null;
    this.entries.set(kind, { file, revision: null, pending: null, error: null });
    return previous;
  }

  /** Stops watching `kind`; answers the removed selection. */
  stop(kind: WatchKind): SelectedFile | null {
    const previous = this.entries.get(kind)?.file ?? null;
    this.entries.delete(kind);
    return previous;
  }

  async poll(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      for (const kind of ["elf", "snapshot"] as const) {
        const entry = this.entries.get(kind);
        if (!entry) continue;
        const current = (): boolean => this.entries.get(kind) === entry;
        let readFailed = false;
        try {
          readFailed = true;
          const answer = await this.read(entry.file.id, entry.revision);
          readFailed = false;
          if (!current()) continue;
          if (answer) {
            entry.revision = answer.revision;
            entry.pending = answer;
            continue;
          }
          if (!entry.pending) continue;
          const loaded = await this.reload(kind, entry.file, Uint8Array.from(entry.pending.bytes), current);
          if (loaded && current()) {
            entry.pending = null;
            entry.error = null;
          }
          return;
        } catch (reason) {
          if (!current()) continue;
          if (readFailed) entry.revision = null;
          entry.pending = null;
          const message = `Auto-reload ${entry.file.name}: ${errorText(reason)}. Last valid data preserved; watching for recovery.`;
          if (message !== entry.error) this.report(message);
          entry.error = message;
        }
      }
    } finally {
      this.busy = false;
    }
  }
}

// One poller and one selection generation per kind for the page; created by startWatching.
let poller: FileWatchPoller | null = null;
const selectionGeneration: Record<WatchKind, number> = { snapshot: 0, elf: 0 };

function setWatched(ctx: ActionContext, kind: WatchKind, file: SelectedFile | null): void {
  ctx.store.setState((s) => {
    if (!file && !s.imports.watched[kind]) return s;
    const { [kind]: _dropped, ...others } = s.imports.watched;
    return { ...s, imports: { ...s.imports, watched: file ? { ...others, [kind]: file } : others } };
  });
}

async function release(ctx: ActionContext, file: SelectedFile): Promise<void> {
  try {
    await callCommand(ctx.services.bridge, "release_watch_file", { id: file.id });
  } catch (reason) {
    setStatus(ctx, `Could not release file selection: ${errorText(reason)}`);
  }
}

/**
 * Starts the 1000 ms poll timer (desktop shell only) with the given reload step; answers the
 * teardown, which stops both watches and releases their selections.
 */
export function startWatching(ctx: ActionContext, reload: ReloadWatch): () => void {
  if (!ctx.services.bridge.isDesktopShell) return () => undefined;
  poller = new FileWatchPoller(
    (id, previousRevision) => callCommand(ctx.services.bridge, "read_watch_file", { id, previousRevision }),
    reload,
    (message) => setStatus(ctx, message),
  );
  const timer = ctx.services.clock.setInterval(() => void poller?.poll(), kPollIntervalMs);
  return () => {
    ctx.services.clock.clearInterval(timer);
    for (const kind of ["snapshot", "elf"] as const) {
      const file = poller?.stop(kind);
      if (file) {
        callCommand(ctx.services.bridge, "release_watch_file", { id: file.id }).catch((reason: unknown) => {
          console.error("File watcher cleanup failed:", reason);
        });
      }
    }
    poller = null;
  };
}

export async function watchFile(ctx: ActionContext, kind: WatchKind): Promise<void> {
  const generation = ++selectionGeneration[kind];
  try {
    const selection = await callCommand(ctx.services.bridge, "select_watch_file", { kind });
    if (!selection) return;
    if (selectionGeneration[kind] !== generation || !poller) {
      await release(ctx, selection);
      return;
    }
    if (kind === "snapshot") {
      advanceCaptureGeneration(ctx);
      stopLive(ctx);
    }
    const previous = poller.set(kind, selection);
    setWatched(ctx, kind, selection);
    setStatus(ctx, `Watching ${selection.path}. Reloading after two stable reads (1 second apart).`);
    if (previous) await release(ctx, previous);
  } catch (reason) {
    setStatus(ctx, `Cannot watch file: ${errorText(reason)}`);
  }
}

export async function stopWatching(ctx: ActionContext, kind: WatchKind): Promise<void> {
  selectionGeneration[kind]++;
  const removed = poller?.stop(kind) ?? null;
  setWatched(ctx, kind, null);
  if (removed) await release(ctx, removed);
}
