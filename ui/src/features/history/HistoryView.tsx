import { changeAutoRetain, clearRuns, keepRun, removeRun, renameRun, selectRun } from "../../controllers/history.ts";
import { HistoryPanel } from "./HistoryPanel.tsx";
import { isHistoryLocked } from "../../core/reasons.ts";
import { useAppState, useServices, useStore } from "../../app/hooks.ts";

/** The history panel wired to its controller. */
export function HistoryView() {
  const store = useStore();
  const services = useServices();
  const ctx = { store, services };
  const session = useAppState((s) => s.session);
  const disabled = useAppState(isHistoryLocked);
  return (
    <HistoryPanel
      session={session}
      disabled={disabled}
      onSelect={(id, asBaseline) => void selectRun(ctx, id, asBaseline)}
      onRename={(id, label) => renameRun(ctx, id, label)}
      onRemove={(id) => removeRun(ctx, id)}
      onKeep={() => keepRun(ctx)}
      onAutoRetainChange={(enabled) => changeAutoRetain(ctx, enabled)}
      onClear={() => void clearRuns(ctx)}
    />
  );
}
