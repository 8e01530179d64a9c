// Saving the settings as a workspace file, and the Open menu's workspace entry.

import { saveWorkspace } from "../../controllers/workspace.ts";
import { openPicker } from "../file_pickers.ts";
import { isBusy } from "../state.ts";
import type { ActionSpec } from "./registry.ts";

export const workspaceActions: ActionSpec[] = [
  {
    id: "workspace-save",
    group: "Action",
    title: () => "Save workspace (.profproj)",
    keywords: "project settings budgets",
    disabledReason: () => null,
    run: async (ctx) => void (await saveWorkspace(ctx)),
  },
  {
    id: "open-workspace",
    group: "Action",
    title: () => "Workspace (.profproj)",
    inPalette: false,
    disabledReason: (s) => (isBusy(s) ? "Wait for the current operation before opening another file." : null),
    run: () => openPicker("workspace"),
  },
];
