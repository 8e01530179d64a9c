// The command palette's own actions: Control+K (Command+K) and the top bar's search button toggle
// it; Escape, a click outside and running an entry close it.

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
  defineAction({
    id: "palette-close",
    group: "Action",
    title: () => "Close command palette",
    disabledReason: () => null,
    run: (ctx) =>
      ctx.store.setState((s) => (s.dialogs.palette ? { ...s, dialogs: { ...s.dialogs, palette: false } } : s)),
  }),
];
