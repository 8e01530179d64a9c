// The Open menu's entry for static estimates.

import { busyReason } from "../../app/actions/common.ts";
import type { ActionSpec } from "../../app/actions/registry.ts";
import { openPicker } from "../../app/file_pickers.ts";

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
