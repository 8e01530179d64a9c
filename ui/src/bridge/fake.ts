import type { Bridge, Channel, InvokeArgs, InvokeOptions } from "./types.ts";

/** A handler of the fake: answers a value (or a promise of one); throwing a string rejects the call. */
export type FakeHandler = (args: InvokeArgs | undefined, fake: FakeBridge) => unknown;

export interface FakeCall {
  cmd: string;
  args: InvokeArgs | undefined;
  /** Present only when the caller passed options. */
  options?: InvokeOptions;
}

/**
 * An in-memory bridge for tests: commands are answered by the given handlers, unknown ones are
 * refused with the shell's own text, and every call is recorded.
 */
export interface FakeBridge extends Bridge {
  readonly calls: FakeCall[];
  /** Delivers a message to the channel with this id, as the back end would. */
  post(channelId: number, message: unknown): void;
  /** Replaces or adds a handler. */
  handle(cmd: string, handler: FakeHandler): void;
}

export function createFakeBridge(
  handlers: Record<string, FakeHandler> = {},
  options: { isDesktopShell?: boolean } = {},
): FakeBridge {
  const table = new Map<string, FakeHandler>(Object.entries(handlers));
  const channels = new Map<number, Channel>();
  let nextChannel = 1;
  const fake: FakeBridge = {
    isDesktopShell: options.isDesktopShell ?? true,
    calls: [],
    async invoke<T>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T> {
      fake.calls.push(options ? { cmd, args, options } : { cmd, args });
      const handler = table.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      try {
        return (await handler(args, fake)) as T;
      } catch (reason) {
        throw typeof reason === "string" ? reason : reason instanceof Error ? reason.message : String(reason);
      }
    },
    channel<T>(onmessage?: (message: T) => void): Channel<T> {
      const ch: Channel<T> = { id: nextChannel++, onmessage: onmessage ?? null };
      channels.set(ch.id, ch as Channel);
      return ch;
    },
    post(channelId: number, message: unknown): void {
      channels.get(channelId)?.onmessage?.(message);
    },
    handle(cmd: string, handler: FakeHandler): void {
      table.set(cmd, handler);
    },
  };
  return fake;
}
