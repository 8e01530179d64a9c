// The watched-file poller: reads each watched file every interval through the back end and reloads
// a changed file once it has stayed the same for one interval. Bad content is reported once; the
// data loaded last stays. The page's one poller lives in the services container (`watch`) while
// watching runs; the watch controller starts and stops it.

import { errorText } from "../bridge/client.ts";
import type { FileContent } from "../bridge/commands.ts";
import type { SelectedFile, WatchKind } from "./state.ts";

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

/** The page's file watching: the poller while it runs, and each kind's selection generation. */
export class FileWatch {
  /** Set by the watch controller while watching runs (desktop shell only). */
  poller: FileWatchPoller | null = null;
  /** Moves on with every pick and every stop, so that an older pick's answer is dropped. */
  readonly generation: Record<WatchKind, number> = { snapshot: 0, elf: 0 };
}
