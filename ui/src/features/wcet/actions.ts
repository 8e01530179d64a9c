// The Open menu's entry for static estimates.

import { busyReason } from "../../core/reasons.ts";
import type { ActionSpec } from "../../core/actions.ts";
import { openPicker } from "../../core/file_pickers.ts";

export const wcetActions: ActionSpec[] = [
  {
    id: "open-static",
    group: "Action",
    title: () => "WCET CSV / sidecar",
    inPalette: false,
    disabledReason: busyReason,
    run: () => openPicker("static"),
  },
];
