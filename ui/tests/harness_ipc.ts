// The back end's headless harness for the page's tests that check their results against it.
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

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
