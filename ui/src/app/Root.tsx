// The composition root: provides the store, the services and the action registry, installs the
// shortcut listener, the watched-file timer, the SLA alarm and the timeline's derivation, and
// provides them and the canvases' shared frame scheduler to the shell.

import { useEffect, useMemo } from "react";

import { kImporters } from "../controllers/importers.ts";
import { reloadWatched, routeDroppedFiles } from "../controllers/imports.ts";
import { watchSlaAlarms } from "../controllers/sla_alarm.ts";
import { installTargetRuntime } from "../controllers/target.ts";
import { watchTimeline } from "../controllers/timeline.ts";
import { startAutoUpdateCheck } from "../controllers/updates.ts";
import { startWatching } from "../controllers/watch.ts";
import type { ActionContext } from "../core/actions.ts";
import { installShortcuts } from "./shortcuts.ts";
import { AppShell } from "./AppShell.tsx";
import { selectBreachedFunctions } from "../core/selectors.ts";
import type { Services } from "../core/services.ts";
import type { AppState } from "../core/state.ts";
import type { Store } from "../core/store.ts";
import { FrameSchedulerProvider } from "../widgets/CanvasSurface.tsx";
import type { AppActions } from "./actions.ts";
import { AppContext } from "./hooks.ts";
import type { AppContextValue } from "./hooks.ts";

export interface RootProps {
  store: Store<AppState>;
  services: Services;
  actions: AppActions;
}

export function Root({ store, services, actions }: RootProps) {
  const ctx: ActionContext = useMemo(() => ({ store, services }), [store, services]);
  const value: AppContextValue = useMemo(() => ({ ...ctx, actions }), [ctx, actions]);

  useEffect(() => {
    const teardown = [
      installShortcuts(ctx, actions),
      startWatching(ctx, reloadWatched(ctx)),
      watchSlaAlarms(ctx, selectBreachedFunctions),
      startAutoUpdateCheck(ctx),
      installTargetRuntime(ctx),
      watchTimeline(ctx),
    ];
    return () => teardown.forEach((stop) => stop());
  }, [ctx, actions]);

  return (
    <AppContext.Provider value={value}>
      <FrameSchedulerProvider>
        <AppShell onDropFiles={(files) => void routeDroppedFiles(ctx, files, kImporters)} />
      </FrameSchedulerProvider>
    </AppContext.Provider>
  );
}
