// Stopping a watched file from its badge in the status row.

import { stopWatching } from "../../controllers/watch.ts";
import type { ActionSpec } from "./registry.ts";

export const watchBadgeActions: ActionSpec[] = (["snapshot", "elf"] as const).map((kind) => ({
  id: `unwatch-${kind}`,
  group: "Action",
  title: () => `Stop watching ${kind}`,
  inPalette: false,
  disabledReason: (s) => (s.imports.watched[kind] ? null : "Not watching"),
  run: (ctx) => stopWatching(ctx, kind),
}));
