// Saving the user's settings as a workspace file and opening one. An open either applies all of
// its settings or, on a refused file, none of them.

import type { ActionContext } from "../core/actions.ts";
import type { AppState } from "../core/state.ts";
import type { ElfIdentity } from "../model/symbols/elf_identity.ts";
import { findSymbolBundle } from "../model/symbols/symbol_cache.ts";
import type { SymbolMap } from "../model/symbols/symbol_map.ts";
import {
  allowanceFromText,
  describeElfExpectation,
  kSerialKeptNote,
  kWorkspaceFileName,
  kWorkspaceMaxSize,
  kWorkspaceMime,
  kWorkspaceOpenFailedGuidance,
  kWorkspaceOpenFailedTitle,
  kWorkspaceTooLargeText,
  openedWorkspaceStatus,
  portUnavailableNote,
  readWorkspace,
  restoredSymbolsNote,
  savedWorkspaceStatus,
  writeWorkspace,
} from "../model/session/workspace.ts";
import type { WorkspaceSettings } from "../model/session/workspace.ts";
import { errorText, reportOperationError, setStatus } from "./feedback.ts";
import { advanceSymbolGeneration } from "./generations.ts";
import type { ImportFile } from "./imports.ts";
import { cachedIdentity, updateCurrentWithSymbols } from "./symbols.ts";

/** The WCET allowance text of the static comparison; "0" until that panel keeps one. */
function allowanceText(s: AppState): string {
  const wcet = (s as AppState & { staticWcet?: { allowanceText?: unknown } }).staticWcet;
  return typeof wcet?.allowanceText === "string" ? wcet.allowanceText : "0";
}

function setAllowanceText(s: AppState, text: string): AppState {
  const withWcet = s as AppState & { staticWcet?: { allowanceText?: unknown } };
  if (!withWcet.staticWcet) return s;
  return { ...s, staticWcet: { ...withWcet.staticWcet, allowanceText: text } } as AppState;
}

/** The ELF identity recorded for the current snapshot (none without one, or for a text symbol file). */
function currentIdentity(s: AppState): ElfIdentity | null {
  return s.session.currentDump?.symbolInfo?.identity ?? null;
}

export function collectWorkspace(ctx: ActionContext): WorkspaceSettings {
  const s = ctx.store.getState();
  const identity = currentIdentity(s);
  return {
    serial: { portName: ctx.services.bridge.isDesktopShell ? s.target.portName : "", baudRate: s.target.baudRate },
    displayUnit: s.settings.unit,
    budgets: new Map(s.settings.budgets),
    warnPercent: s.settings.warnPercent,
    wcetAllowance: allowanceFromText(allowanceText(s)),
    elf: identity ? { name: identity.name, sha256: identity.sha256 } : null,
  };
}

export async function saveWorkspace(ctx: ActionContext): Promise<boolean> {
  const settings = collectWorkspace(ctx);
  const text = writeWorkspace(settings, ctx.services.clock.now());
  try {
    await ctx.services.download(kWorkspaceFileName, kWorkspaceMime, text);
  } catch (reason) {
    setStatus(ctx, `Workspace not saved: ${errorText(reason)}`);
    return false;
  }
  setStatus(ctx, savedWorkspaceStatus(settings.budgets.size, settings.serial.baudRate, settings.serial.portName));
  return true;
}

async function readText(file: ImportFile): Promise<string> {
  if (file.size > kWorkspaceMaxSize) throw kWorkspaceTooLargeText;
  const bytes = await file.arrayBuffer();
  if (bytes.byteLength > kWorkspaceMaxSize) throw kWorkspaceTooLargeText;
  // The reader drops a byte-order mark itself, so the decoder keeps it.
  return new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes);
}

/** Cached symbols for the workspace's ELF, when nothing names the current snapshot's build. */
function restoreFromCache(
  ctx: ActionContext,
  ws: WorkspaceSettings,
): { identity: ElfIdentity; symbols: SymbolMap } | null {
  if (!ws.elf?.sha256) return null;
  const bundle = findSymbolBundle({ name: ws.elf.name, sha256: ws.elf.sha256 }, ctx.services.storage);
  if (!bundle) return null;
  return { identity: cachedIdentity(bundle, 0), symbols: bundle.symbols };
}

/**
 * Opens a workspace file: serial settings (unless connected), display unit, budgets, warn percent and
 * allowance; cached symbols of its ELF when the current snapshot has none recorded. Answers false on
 * a refused file, so a drop of several files stops there.
 */
export async function openWorkspace(ctx: ActionContext, file: ImportFile): Promise<boolean> {
  let ws: WorkspaceSettings;
  try {
    const read = readWorkspace(await readText(file));
    if (!read.ok) throw read.error;
    ws = read.value;
  } catch (reason) {
    reportOperationError(ctx, kWorkspaceOpenFailedTitle, errorText(reason), kWorkspaceOpenFailedGuidance);
    return false;
  }

  const notes: string[] = [];
  const start = ctx.store.getState();
  let { baudRate, portName } = start.target;
  if (start.target.connected) {
    notes.push(kSerialKeptNote);
  } else {
    baudRate = ws.serial.baudRate;
    if (ws.serial.portName !== "") {
      const listed = start.target.ports.some((p) => p.name === ws.serial.portName);
      if (ctx.services.bridge.isDesktopShell && listed) portName = ws.serial.portName;
      else notes.push(portUnavailableNote(ws.serial.portName));
    }
  }

  let identity = currentIdentity(start);
  let restored: { identity: ElfIdentity; symbols: SymbolMap } | null = null;
  if (identity === null) {
    restored = restoreFromCache(ctx, ws);
    if (restored) identity = restored.identity;
  }

  ctx.store.setState((s) => {
    const next: AppState = {
      ...s,
      target: { ...s.target, baudRate, portName },
      settings: { ...s.settings, unit: ws.displayUnit, budgets: ws.budgets, warnPercent: ws.warnPercent },
    };
    return setAllowanceText(next, String(ws.wcetAllowance));
  });

  if (restored) {
    const { identity: cached, symbols } = restored;
    // A watched-ELF reload still in flight must not land on top of the restored symbols.
    advanceSymbolGeneration(ctx);
    ctx.store.setState((s) => ({ ...s, symbols: { ...s.symbols, loaded: symbols, identity: cached } }));
    await updateCurrentWithSymbols(ctx, symbols, cached, null);
    notes.push(restoredSymbolsNote(symbols.size, cached.name));
  }

  const expectation = describeElfExpectation(ws.elf, identity);
  if (expectation) notes.push(expectation);
  setStatus(ctx, openedWorkspaceStatus(file.name, ws.budgets.size, ws.serial.baudRate, notes));
  return true;
}
