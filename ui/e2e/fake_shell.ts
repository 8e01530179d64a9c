// A stand-in for the desktop shell's bridge: an init script defines window.__CELQOR__ before the
// page loads, answering the link commands from fixed data and recording every command name.

import type { Page } from "@playwright/test";

export interface FakeHostData {
  ports: unknown[];
  reply: number[];
  parsed: unknown;
  status: string;
}

/** Installs a fake host bridge answering the link commands; it records every command name. */
export async function fakeShell(page: Page, data: FakeHostData): Promise<void> {
  await page.addInitScript((d: FakeHostData) => {
    let next = 1;
    const channels = new Map<number, { id: number; onmessage: ((m: unknown) => void) | null }>();
    const log: string[] = [];
    (window as unknown as { __celqorLog: string[] }).__celqorLog = log;
    const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
      serial_list_ports: () => d.ports,
      serial_connect: () => null,
      serial_disconnect: () => null,
      tcp_connect: () => null,
      tcp_disconnect: () => null,
      serial_capture: (args) => {
        const channel = channels.get((args.progress as { id: number }).id);
        channel?.onmessage?.({ received: d.reply.length, expected: d.reply.length });
        return d.reply;
      },
      serial_target_command: () => Array.from(new TextEncoder().encode(d.status)),
      // A fresh object per call, as the real bridge answers.
      parse_dump_bytes: () => structuredClone(d.parsed),
    };
    Object.defineProperty(window, "__CELQOR__", {
      value: {
        ready: Promise.resolve(),
        channel(onmessage?: (m: unknown) => void) {
          const ch = { id: next++, onmessage: onmessage ?? null };
          channels.set(ch.id, ch);
          return ch;
        },
        async invoke(cmd: string, args: Record<string, unknown> = {}) {
          log.push(cmd);
          await new Promise((r) => setTimeout(r, 20));
          const answer = answers[cmd];
          if (!answer) throw `Command ${cmd} not found`;
          return answer(args);
        },
      },
    });
  }, data);
}
