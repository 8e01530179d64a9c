// The "history" view: the history panel over the session, its controls running the history actions.

import { useAction, useAppState } from "../../app/hooks.ts";
import { isHistoryLocked } from "../../core/reasons.ts";
import { HistoryPanel } from "./HistoryPanel.tsx";

export function HistoryView() {
  const session = useAppState((s) => s.session);
  const disabled = useAppState(isHistoryLocked);
  const select = useAction("history-select").run;
  const rename = useAction("history-rename").run;
  const remove = useAction("history-remove").run;
  const keep = useAction("history-keep").run;
  const autoRetain = useAction("history-auto-retain").run;
  const clear = useAction("history-clear").run;
  return (
    <HistoryPanel
      session={session}
      disabled={disabled}
      onSelect={(id, asBaseline) => void select({ id, asBaseline })}
      onRename={(id, label) => void rename({ id, label })}
      onRemove={(id) => void remove(id)}
      onKeep={() => void keep()}
      onAutoRetainChange={(enabled) => void autoRetain(enabled)}
      onClear={() => void clear()}
    />
  );
}
