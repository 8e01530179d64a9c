import type { Bridge, Channel, HostBridge, InvokeArgs, InvokeOptions } from "./types.ts";

/** The error text of a rejected call: the host rejects with a string; anything else is stringified. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/**
 * A bridge over the shell's host object. Calls with bodies over 1 MiB (either way) share 384 MiB
 * the shell holds for them: one that would pass it rejects at once with a text that says so
 * ("IPC request refused: ..."), and no call in progress fails because of others.
 */
export function hostBridge(host: HostBridge): Bridge {
  return {
    isDesktopShell: true,
    async invoke<T>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T> {
      try {
        return (await host.invoke(cmd, args, options)) as T;
      } catch (reason) {
        throw errorText(reason);
      }
    },
    channel<T>(onmessage?: (message: T) => void): Channel<T> {
      return host.channel(onmessage as ((message: unknown) => void) | undefined) as Channel<T>;
    },
  };
}

/** The text every call answers outside the desktop shell; the page checks isDesktopShell first. */
export const kNoShellText = "This feature needs the Celqor desktop application";

/** A bridge for a plain browser: no host, every call rejects. */
export function browserBridge(): Bridge {
  let next = 1;
  return {
    isDesktopShell: false,
    invoke<T>(): Promise<T> {
      return Promise.reject(kNoShellText);
    },
    channel<T>(onmessage?: (message: T) => void): Channel<T> {
      return { id: next++, onmessage: onmessage ?? null };
    },
  };
}

/** The bridge for this page: the shell's when its host object is present, else the browser one. */
export function detectBridge(win: Pick<Window, "__CELQOR__"> | undefined = globalThis.window): Bridge {
  const host = win?.__CELQOR__;
  return host ? hostBridge(host) : browserBridge();
}
