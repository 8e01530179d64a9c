// The demo session's actions: the toggle of the top bar, the welcome card and the palette, and the
// banner's clear button.

import { clearDemo, toggleDemo } from "../../controllers/demo.ts";
import { busyReason } from "../../core/reasons.ts";
import type { ActionSpec } from "../../core/actions.ts";

export const demoActions: ActionSpec[] = [
  {
    id: "demo-toggle",
    group: "Action",
    title: (s) => (s.session.source === "DEMO" ? "Clear demo simulation" : "Load sample demo"),
    keywords: "demo simulator sample mock",
    disabledReason: busyReason,
    run: async (ctx) => void (await toggleDemo(ctx)),
  },
  {
    id: "demo-clear",
    group: "Action",
    title: () => "Return to Clean Workspace",
    inPalette: false,
    visible: (s) => s.session.source === "DEMO",
    disabledReason: busyReason,
    run: async (ctx) => void (await clearDemo(ctx)),
  },
];
