// The page's table of actions: every feature's records, in registration order (the order the
// palette falls back on within a rank). The registry built from it at start refuses a repeated id;
// its ids are the union `ActionId`.

import { createActionRegistry } from "../core/actions.ts";
import type { ActionRegistry } from "../core/actions.ts";
import { budgetActions } from "../features/budgets/actions.ts";
import { compareActions } from "../features/compare/actions.ts";
import { demoActions } from "../features/demo/actions.ts";
import { exportActions } from "../features/export_dialog/actions.ts";
import { feedbackActions } from "../features/feedback/actions.ts";
import { createImportActions, watchBadgeActions } from "../features/imports/actions.ts";
import { historyActions } from "../features/history/actions.ts";
import { inspectorActions } from "../features/inspector/actions.ts";
import { paletteActions } from "../features/palette/actions.ts";
import { createTargetActions } from "../features/target/actions.ts";
import { viewActions } from "../features/tabs/actions.ts";
import { timelineActions } from "../features/timeline/actions.ts";
import { shellActions } from "../features/topbar/actions.ts";
import { updatesActions } from "../features/updates_dialog/actions.ts";
import { wcetActions } from "../features/wcet/actions.ts";
import { workspaceActions } from "../features/workspace/actions.ts";

export function actionTable(isDesktopShell: boolean) {
  return [
    ...shellActions,
    ...viewActions,
    ...createImportActions(isDesktopShell),
    ...watchBadgeActions,
    ...exportActions,
    ...budgetActions,
    ...compareActions,
    ...timelineActions,
    ...wcetActions,
    ...demoActions,
    ...workspaceActions,
    ...paletteActions,
    ...updatesActions,
    ...createTargetActions(isDesktopShell),
    ...inspectorActions,
    ...feedbackActions,
    ...historyActions,
  ];
}

export type AppAction = ReturnType<typeof actionTable>[number];
export type ActionId = AppAction["id"];
export type AppActions = ActionRegistry<AppAction>;

/** The page's registry; throws when two actions share an id. */
export function createAppActions(isDesktopShell: boolean): AppActions {
  return createActionRegistry(actionTable(isDesktopShell));
}
