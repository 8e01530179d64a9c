// Saving the settings as a workspace file, and the Open menu's workspace entry.

import { saveWorkspace } from "../../controllers/workspace.ts";
import { pickerAction } from "../../core/file_pickers.ts";
import { defineAction } from "../../core/actions.ts";

export const workspaceActions = [
  defineAction({
    id: "workspace-save",
    group: "Action",
    title: () => "Save workspace (.profproj)",
    keywords: "project settings budgets",
    paletteRank: 9,
    disabledReason: () => null,
    run: async (ctx) => void (await saveWorkspace(ctx)),
  }),
  pickerAction("open-workspace", "workspace"),
];
