// Watched files (desktop shell only): the user picks a snapshot or an ELF in the native dialog, and
// the page's poller (core/file_watch.ts) reads it every second through the back end.

import type { ActionContext } from "../core/actions.ts";
import type { SelectedFile, WatchKind } from "../core/state.ts";
import { callCommand } from "../bridge/commands.ts";
import { FileWatchPoller } from "../core/file_watch.ts";
import type { ReloadWatch } from "../core/file_watch.ts";
import { errorText, setStatus } from "./feedback.ts";
import { advanceCaptureGeneration, stopLive } from "./generations.ts";

export const kPollIntervalMs = 1000;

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
  ctx.services.watch.poller = new FileWatchPoller(
    (id, previousRevision) => callCommand(ctx.services.bridge, "read_watch_file", { id, previousRevision }),
    reload,
    (message) => setStatus(ctx, message),
  );
  const watch = ctx.services.watch;
  const timer = ctx.services.clock.setInterval(() => void watch.poller?.poll(), kPollIntervalMs);
  return () => {
    ctx.services.clock.clearInterval(timer);
    for (const kind of ["snapshot", "elf"] as const) {
      const file = watch.poller?.stop(kind);
      if (file) {
        callCommand(ctx.services.bridge, "release_watch_file", { id: file.id }).catch((reason: unknown) => {
          console.error("File watcher cleanup failed:", reason);
        });
      }
    }
    watch.poller = null;
  };
}

export async function watchFile(ctx: ActionContext, kind: WatchKind): Promise<void> {
  const watch = ctx.services.watch;
  const generation = ++watch.generation[kind];
  try {
    const selection = await callCommand(ctx.services.bridge, "select_watch_file", { kind });
    if (!selection) return;
    const poller = watch.poller;
    if (watch.generation[kind] !== generation || !poller) {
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
  const watch = ctx.services.watch;
  watch.generation[kind]++;
  const removed = watch.poller?.stop(kind) ?? null;
  setWatched(ctx, kind, null);
  if (removed) await release(ctx, removed);
}
