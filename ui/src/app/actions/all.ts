// Every feature's actions, registered once at start. One line per feature.

import { exportActions } from "./export_actions.ts";
import { createImportActions } from "./import_actions.ts";
import { compareActions } from "../../features/compare/actions.ts";
import { wcetActions } from "../../features/wcet/actions.ts";
import { registerActions } from "./registry.ts";
import { shellActions } from "./shell_actions.ts";
import { watchBadgeActions } from "./watch_actions.ts";

export function registerAllActions(isDesktopShell: boolean): void {
  registerActions(shellActions);
  registerActions(createImportActions(isDesktopShell));
  registerActions(watchBadgeActions);
  registerActions(compareActions);
  registerActions(wcetActions);
  registerActions(exportActions);
}
