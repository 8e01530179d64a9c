// The page's one keyboard-shortcut listener: matches key events against the registered actions'
// `keys` ("Mod+K": Control, or Command on keyboards that have it; no Alt or Shift unless named).

import type { ActionContext, ActionList } from "../core/actions.ts";

interface Chord {
  mod: boolean;
  shift: boolean;
  alt: boolean;
  key: string;
}

function parseKeys(keys: string): Chord {
  const parts = keys.split("+");
  const key = (parts.pop() ?? "").toLowerCase();
  return { mod: parts.includes("Mod"), shift: parts.includes("Shift"), alt: parts.includes("Alt"), key };
}

export function matchesKeys(
  event: Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "shiftKey" | "altKey" | "key">,
  keys: string,
): boolean {
  const chord = parseKeys(keys);
  const mod = event.ctrlKey || event.metaKey;
  return (
    mod === chord.mod &&
    event.shiftKey === chord.shift &&
    event.altKey === chord.alt &&
    event.key.toLowerCase() === chord.key
  );
}

/** Installs the listener on the window; answers its removal. */
export function installShortcuts(ctx: ActionContext, actions: ActionList, target: Window = window): () => void {
  const onKeyDown = (event: KeyboardEvent): void => {
    for (const spec of actions.actions) {
      if (spec.keys && matchesKeys(event, spec.keys)) {
        event.preventDefault();
        void actions.runListed(spec.id, ctx);
        return;
      }
    }
  };
  target.addEventListener("keydown", onKeyDown);
  return () => target.removeEventListener("keydown", onKeyDown);
}
