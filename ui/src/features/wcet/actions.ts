// The Open menu's entry for static estimates.

import { busyReason } from "../../core/reasons.ts";
import { defineAction } from "../../core/actions.ts";
import { openPicker } from "../../core/file_pickers.ts";

export const wcetActions = [
  defineAction({
    id: "open-static",
    group: "Action",
    title: () => "WCET CSV / sidecar",
    disabledReason: busyReason,
    run: () => openPicker("static"),
  }),
];
