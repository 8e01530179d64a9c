// The command palette's own action: Control+K (Command+K) and the top bar's search button toggle it.

import { defineAction } from "../../core/actions.ts";

export const paletteActions = [
  defineAction({
    id: "palette",
    group: "Action",
    title: (s) => (s.dialogs.palette ? "Close command palette" : "Open command palette"),
    keys: "Mod+K",
    disabledReason: () => null,
    run: (ctx) => ctx.store.setState((s) => ({ ...s, dialogs: { ...s.dialogs, palette: !s.dialogs.palette } })),
  }),
];
