// "Go to" a view: one action per view of the views table, for the tabs and the palette.

import { setActiveView } from "../../controllers/settings.ts";
import { defineAction } from "../../core/actions.ts";
import { kViews } from "../../core/view_table.ts";

export const viewActions = kViews.map((view, rank) =>
  defineAction({
    id: `view-${view.id}`,
    group: "View",
    title: () => `Go to ${view.label}`,
    paletteRank: rank,
    disabledReason: () => null,
    run: (ctx) => setActiveView(ctx, view.id),
  }),
);
