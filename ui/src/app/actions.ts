// Every feature's actions, registered once at start. One line per feature.

import { budgetActions } from "../features/budgets/actions.ts";
import { compareActions } from "../features/compare/actions.ts";
import { timelineActions } from "../features/timeline/actions.ts";
import { wcetActions } from "../features/wcet/actions.ts";
import { demoActions } from "../features/demo/actions.ts";
import { exportActions } from "../features/export_dialog/actions.ts";
import { createImportActions, watchBadgeActions } from "../features/imports/actions.ts";
import { paletteActions } from "../features/palette/actions.ts";
import { registerActions } from "../core/actions.ts";
import { shellActions } from "../features/topbar/actions.ts";
import { updatesActions } from "../features/updates_dialog/actions.ts";
import { createTargetActions } from "../features/target/actions.ts";
import { workspaceActions } from "../features/workspace/actions.ts";

export function registerAllActions(isDesktopShell: boolean): void {
  registerActions(shellActions);
  registerActions(createImportActions(isDesktopShell));
  registerActions(watchBadgeActions);
  registerActions(exportActions);
  registerActions(budgetActions);
  registerActions(compareActions);
  registerActions(timelineActions);
  registerActions(wcetActions);
  registerActions(demoActions);
  registerActions(workspaceActions);
  registerActions(paletteActions);
  registerActions(updatesActions);
  registerActions(createTargetActions(isDesktopShell));
}
