// The demo session's actions: the toggle of the top bar, the welcome card and the palette, and the
// banner's clear button.

import { clearDemo, toggleDemo } from "../../controllers/demo.ts";
import { busyReason } from "../../core/reasons.ts";
import { defineAction } from "../../core/actions.ts";

export const demoActions = [
  defineAction({
    id: "demo-toggle",
    group: "Action",
    title: (s) => (s.session.source === "DEMO" ? "Clear demo simulation" : "Load sample demo"),
    keywords: "demo simulator sample mock",
    paletteRank: 12,
    disabledReason: busyReason,
    run: async (ctx) => void (await toggleDemo(ctx)),
  }),
  defineAction({
    id: "demo-clear",
    group: "Action",
    title: () => "Return to Clean Workspace",
    visible: (s) => s.session.source === "DEMO",
    disabledReason: busyReason,
    run: async (ctx) => void (await clearDemo(ctx)),
  }),
];
