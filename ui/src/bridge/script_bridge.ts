// The bridge of the page's worker. The shell serves its bridge script to the page's own worker as
// well (kBridgeScriptUrl): loaded there, it defines the same host object, so that a job sends its
// commands itself, in the shell's own wire form, and their large requests and answers never pass
// through the page's main thread. The script loads on the first call; where it cannot (outside the
// desktop shell) every call rejects with the text of a plain browser.

import { hostBridge, kNoShellText } from "./client.ts";
import type { Bridge, Channel, HostBridge, InvokeArgs, InvokeOptions } from "./types.ts";

export const kBridgeScriptUrl = "app://localhost/bridge.js";

/** The host object the script defines on the worker's global scope. */
function definedHost(): HostBridge | undefined {
  return (globalThis as { __CELQOR__?: HostBridge }).__CELQOR__;
}

/** A bridge over the host object that `load` defines (by default, the shell's script). */
export function scriptBridge(load: () => Promise<unknown> = () => import(/* @vite-ignore */ kBridgeScriptUrl)): Bridge {
  let host: Promise<Bridge> | null = null;
  const loaded = (): Promise<Bridge> =>
    (host ??= load().then(
      () => {
        const defined = definedHost();
        if (!defined) throw kNoShellText;
        return hostBridge(defined);
      },
      () => {
        throw kNoShellText;
      },
    ));
  let nextChannel = 1;
  return {
    isDesktopShell: true,
    async invoke<T>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T> {
      return (await loaded()).invoke<T>(cmd, args, options);
    },
    // Nothing is ever posted to the worker: a channel made here stays silent.
    channel<T>(onmessage?: (message: T) => void): Channel<T> {
      return { id: nextChannel++, onmessage: onmessage ?? null };
    },
  };
}
