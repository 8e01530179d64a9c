// Every feature's actions, registered once at start. One line per feature.

import { budgetActions } from "../../features/budgets/actions.ts";
import { compareActions } from "../../features/compare/actions.ts";
import { timelineActions } from "../../features/timeline/actions.ts";
import { wcetActions } from "../../features/wcet/actions.ts";
import { demoActions } from "./demo_actions.ts";
import { exportActions } from "./export_actions.ts";
import { createImportActions } from "./import_actions.ts";
import { paletteActions } from "./palette_actions.ts";
import { registerActions } from "./registry.ts";
import { shellActions } from "./shell_actions.ts";
import { updatesActions } from "./updates_actions.ts";
import { createTargetActions } from "./target_actions.ts";
import { watchBadgeActions } from "./watch_actions.ts";
import { workspaceActions } from "./workspace_actions.ts";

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
