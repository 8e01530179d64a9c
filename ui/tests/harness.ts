// The back end's headless harness (celqor-ipc) for the page's tests that check both sides.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

/** CELQOR_IPC, else a build of the harness under build/; null when there is none. */
export function harness(): string | null {
  const fromEnv = process.env.CELQOR_IPC;
  if (fromEnv && existsSync(fromEnv)) return fromEnv;
  const root = path.join(repo, "build");
  if (!existsSync(root)) return null;
  for (const dir of readdirSync(root)) {
    const candidate = path.join(root, dir, "src/harness/celqor-ipc");
    if (existsSync(candidate)) return candidate;
  }
  // In CI the harness is built before the page's tests: its absence is an install fault, not a skip.
  if (process.env.CI) throw new Error("celqor-ipc was not found under build/ (set CELQOR_IPC)");
  return null;
}

/** Runs one request line through `ipc` and answers its parsed answer line. */
export function callHarness(ipc: string, cmd: string, args: unknown): { ok?: unknown; error?: string } {
  const run = spawnSync(ipc, {
    input: JSON.stringify({ cmd, args }) + "\n",
    encoding: "utf8",
    timeout: 60_000,
    maxBuffer: 64 << 20,
  });
  if (run.error) throw run.error;
  if (run.stderr !== "") throw new Error(run.stderr);
  return JSON.parse(run.stdout.trim()) as { ok?: unknown; error?: string };
}

/** One celqor-ipc kept running: requests answered in order, for tests that make many calls. */
export interface HarnessSession {
  call(cmd: string, args: unknown): Promise<{ ok?: unknown; error?: string }>;
  close(): void;
}

export function harnessSession(ipc: string): HarnessSession {
  const child = spawn(ipc, [], { stdio: ["pipe", "pipe", "inherit"] });
  const waiting: ((line: string) => void)[] = [];
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.(line));
  return {
    call: (cmd, args) =>
      new Promise((resolve) => {
        waiting.push((line) => resolve(JSON.parse(line) as { ok?: unknown; error?: string }));
        child.stdin.write(JSON.stringify({ cmd, args }) + "\n");
      }),
    close: () => child.stdin.end(),
  };
}
