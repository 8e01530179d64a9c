// The command palette: a keyboard-first dialog over the page's actions and the current snapshot's
// caller edges, filtered as the user types. Arrow keys move (wrapping), Enter runs, Escape closes;
// a disabled entry is listed but never runs. Focus returns where it was when the palette closes.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { KeyboardEvent } from "react";

import { selectViewSnapshot } from "../../core/selectors.ts";
import type { AppState } from "../../core/state.ts";
import { useAction, useActionList, useAppState } from "../../app/hooks.ts";
import { filterPaletteCommands } from "../../model/text/palette.ts";
import { Dialog } from "../../widgets/Dialog.tsx";
import { actionEntries, entryDetail, functionEntries } from "./entries.ts";
import type { PaletteEntry } from "./entries.ts";
import "./palette.css";

export interface CommandPaletteProps {
  entries: readonly PaletteEntry[];
  /** Runs an enabled entry; the palette has already asked to close. */
  onRun(entry: PaletteEntry): void;
  onClose(): void;
}

export function CommandPalette({ entries, onRun, onClose }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const shown = useMemo(() => filterPaletteCommands(entries, query), [entries, query]);
  const active = Math.min(index, Math.max(shown.length - 1, 0));

  useEffect(() => {
    listRef.current?.querySelector<HTMLElement>(`#palette-item-${active}`)?.scrollIntoView?.({ block: "nearest" });
  }, [active, shown]);

  const run = (entry: PaletteEntry | undefined): void => {
    if (!entry || entry.disabledReason !== null) return;
    onClose();
    onRun(entry);
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp": {
        event.preventDefault();
        const n = shown.length;
        if (n === 0) return;
        const step = event.key === "ArrowDown" ? 1 : -1;
        setIndex((active + step + n) % n);
        return;
      }
      case "Enter":
        event.preventDefault();
        run(shown[active]);
        return;
      default:
    }
  };

  return (
    <Dialog
      label="Command palette"
      onClose={onClose}
      onBackdrop={onClose}
      initialFocus={inputRef}
      backdropClassName="palette-backdrop"
      className="palette-dialog"
    >
      <input
        ref={inputRef}
        className="palette-input"
        role="combobox"
        aria-expanded="true"
        aria-controls="palette-list"
        aria-autocomplete="list"
        aria-activedescendant={`palette-item-${active}`}
        aria-label="Search commands and functions"
        placeholder="Type a command or function name…"
        spellCheck={false}
        autoComplete="off"
        value={query}
        onKeyDown={onKeyDown}
        onChange={(event) => {
          setQuery(event.target.value);
          setIndex(0);
        }}
      />
      <ul className="palette-list" id="palette-list" role="listbox" aria-label="Commands" ref={listRef}>
        {shown.length === 0 ? (
          <li className="palette-item" id="palette-item-0" role="option" aria-selected="false" aria-disabled="true">
            <span className="palette-title palette-empty">No matches</span>
          </li>
        ) : (
          shown.map((entry, i) => {
            const detail = entryDetail(entry);
            return (
              <li
                key={i}
                id={`palette-item-${i}`}
                role="option"
                aria-selected={i === active}
                aria-disabled={entry.disabledReason !== null || undefined}
                className={`palette-item${i === active ? " palette-item-active" : ""}${entry.disabledReason !== null ? " palette-item-disabled" : ""}`}
                onPointerMove={() => i !== active && setIndex(i)}
                onClick={() => run(entry)}
              >
                <span className="palette-group">{entry.group}</span>
                <span className={`palette-title${entry.kind === "function" ? " mono" : ""}`} title={entry.title}>
                  {entry.title}
                </span>
                {detail !== null && (
                  <span className={`palette-detail${entry.disabledReason !== null ? " palette-reason" : ""}`}>
                    {detail}
                  </span>
                )}
              </li>
            );
          })
        )}
      </ul>
      <p className="palette-footer" aria-hidden="true">
        ↑↓ navigate · Enter run · Esc close
      </p>
    </Dialog>
  );
}

/** Everything the action entries read; the palette redraws them whenever the state changes. */
const selectState = (s: AppState): AppState => s;

/**
 * The palette as the shell shows it: entries from the registry and the current snapshot. A
 * snapshot's function entries are built when the palette first opens over it (one per record: a
 * maximum-size snapshot's would otherwise take memory for as long as it is shown, opened or not).
 */
export function PaletteHost() {
  const open = useAppState((s) => s.dialogs.palette);
  return open ? <OpenPalette /> : null;
}

function OpenPalette() {
  const registry = useActionList();
  const state = useAppState(selectState);
  const functions = functionEntries(selectViewSnapshot(state));
  const actions = useMemo(() => actionEntries(registry.actions, state), [registry, state]);
  const entries = useMemo(() => [...actions, ...functions], [actions, functions]);

  const closePalette = useAction("palette-close").run;
  const inspect = useAction("function-inspect").run;
  const close = useCallback(() => void closePalette(), [closePalette]);

  const onRun = useCallback(
    (entry: PaletteEntry) => {
      if (entry.kind === "action") {
        void registry.runListed(entry.id);
        return;
      }
      void inspect(entry.record);
    },
    [registry, inspect],
  );

  return <CommandPalette entries={entries} onRun={onRun} onClose={close} />;
}
