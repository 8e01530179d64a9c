// The contract between the page and the desktop shell's bridge object (window.__CELQOR__).
//
// A command answers with its parsed JSON value or rejects with its error text (a string, shown to
// the user verbatim). A byte buffer argument is a plain array of integers 0..255 (a Uint8Array is
// accepted and sent as such an array); the one raw-body command receives the bytes themselves.

/** Arguments of one call: named camel-case arguments, or the raw body of the call. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

/** How one call reads its answer. */
export interface InvokeOptions {
  /**
   * Integers of the answer beyond Number.MAX_SAFE_INTEGER in magnitude arrive as exact BigInts
   * (the back end's unsigned 64-bit values); without it every number is a double. A BigInt among
   * the arguments is always sent with all its digits.
   */
  exactIntegers?: boolean;
  /**
   * A byte-buffer answer resolves as a Uint8Array at the start of its own buffer (the columnar
   * answers), never as an array of numbers.
   */
  bytes?: boolean;
}

/** A progress channel: passed as a command argument, receives the back end's messages in order. */
export interface Channel<T = unknown> {
  readonly id: number;
  onmessage: ((message: T) => void) | null;
}

/** The object the desktop shell defines on the page's window before any page script runs. */
export interface HostBridge {
  invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  channel(onmessage?: (message: unknown) => void): Channel;
  /** Resolves once the shell has finished setting up the page. */
  readonly ready: Promise<void>;
}

/** The page's typed client of the back end. Nothing else in the page touches the host. */
export interface Bridge {
  /** Whether the page runs inside the desktop shell (false in a plain browser and in tests). */
  readonly isDesktopShell: boolean;
  invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  channel<T = unknown>(onmessage?: (message: T) => void): Channel<T>;
}

declare global {
  interface Window {
    __CELQOR__?: HostBridge;
  }
}
