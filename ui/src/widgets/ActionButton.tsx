// A button for a registered action, from the action's plain data (what `useAction` answers): hidden
// when the action is not offered, disabled with its reason as the tooltip while it cannot run, its
// shortcut announced to assistive technology, and its title as the text unless the caller writes one.

import type { ReactNode } from "react";

/** What the button reads of a bound action. */
export interface ActionButtonAction {
  readonly title: string;
  readonly disabledReason: string | null;
  /** Shortcut in the form "Mod+K". */
  readonly keys: string | null;
  readonly visible: boolean;
  run(): void;
}

export interface ActionButtonProps {
  action: ActionButtonAction;
  className: string;
  /** The accessible name, where the text alone (an icon) does not give one. */
  ariaLabel?: string;
  /** The tooltip while the action can run (the disabled reason replaces it). */
  tooltip?: string;
  /** Runs first, on every click of the enabled button (a menu closes itself). */
  beforeRun?: () => void;
  children?: ReactNode;
}

/** "Mod+K" as aria-keyshortcuts writes it: "Control+K". */
export function ariaKeys(keys: string | null): string | undefined {
  return keys === null ? undefined : keys.replace(/\bMod\b/g, "Control");
}

export function ActionButton({ action, className, ariaLabel, tooltip, beforeRun, children }: ActionButtonProps) {
  if (!action.visible) return null;
  return (
    <button
      type="button"
      className={className}
      disabled={action.disabledReason !== null}
      aria-label={ariaLabel}
      title={action.disabledReason ?? tooltip}
      aria-keyshortcuts={ariaKeys(action.keys)}
      onClick={() => {
        beforeRun?.();
        action.run();
      }}
    >
      {children ?? action.title}
    </button>
  );
}
