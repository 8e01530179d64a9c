// Shared set-up of the capture and target controller tests: a store, fake services over the fake
// bridge (answering parse_dump_bytes with the page's own reader), and small dump builders.

import type { ActionContext } from "../core/actions.ts";
import type { AppState } from "../core/state.ts";
import type { FakeBridge, FakeHandler } from "../bridge/fake.ts";
import { buildDump } from "../model/testing/bytes.ts";
import type { DumpRecordSpec } from "../model/testing/bytes.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { toggleTargetConnection } from "./target.ts";
import { testContext } from "./test_support.ts";

export interface Harness {
  ctx: ActionContext;
  bridge: FakeBridge;
  confirms: string[];
  state(): AppState;
}

export function harness(
  handlers: Record<string, FakeHandler> = {},
  options: { confirm?: boolean; isDesktopShell?: boolean } = {},
): Harness {
  const confirms: string[] = [];
  const ctx = testContext(
    {
      parse_dump_bytes: (args) => {
        const { bytes, salvage } = args as { bytes: Uint8Array | number[]; salvage: boolean };
        const parsed = parseDumpFallback(Uint8Array.from(bytes), salvage);
        if (!parsed.ok) throw parsed.error;
        return parsed.value;
      },
      tcp_connect: () => null,
      tcp_disconnect: () => null,
      serial_connect: () => null,
      serial_disconnect: () => null,
      ...handlers,
    },
    {
      desktop: options.isDesktopShell ?? true,
      services: {
        confirm: (text) => {
          confirms.push(text);
          return Promise.resolve(options.confirm ?? true);
        },
      },
    },
  );
  return { ctx, bridge: ctx.bridge, confirms, state: ctx.state };
}

/** Marks the page connected over TCP (the client too, through a real connect call). */
export async function connectTcp(h: Harness): Promise<void> {
  h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, transport: "TCP_SOCKET", endpoint: "127.0.0.1:4567" } }));
  await toggleTargetConnection(h.ctx);
}

export function records(n: number, caller = (i: number) => (i === 0 ? 0 : 0x08000100 + i * 8)): DumpRecordSpec[] {
  return Array.from({ length: n }, (_, i) => ({
    fn: 0x08000100 + i * 0x40,
    caller: caller(i),
    calls: 1 + i,
    total: 100,
    min: 10,
    max: 90,
  }));
}

export function packet(n = 2, elfChecksum = 0): Uint8Array {
  return buildDump({ version: 5, flags: elfChecksum ? 1 : 0, ext: { elfChecksum }, records: records(n) });
}

export const calls = (bridge: FakeBridge, cmd: string): number => bridge.calls.filter((c) => c.cmd === cmd).length;
