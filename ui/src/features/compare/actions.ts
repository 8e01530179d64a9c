// The comparison's actions: pin the current snapshot as the baseline, open a baseline file.

import { busyReason, snapshotReason } from "../../core/reasons.ts";
import { defineAction } from "../../core/actions.ts";
import { importKind } from "../../core/import_kinds.ts";
import { pinBaseline, pinBaselineStatus } from "../../model/session/session_store.ts";

export const compareActions = [
  defineAction({
    id: "pin",
    group: "Action",
    title: () => "Pin current snapshot as baseline",
    paletteRank: 6,
    disabledReason: snapshotReason,
    run: (ctx) =>
      ctx.store.setState((s) => ({
        ...s,
        session: pinBaseline(s.session),
        feedback: { ...s.feedback, status: pinBaselineStatus(s.session) },
      })),
  }),
  defineAction({
    id: "open-baseline",
    group: "Action",
    title: () => importKind("baseline").title,
    disabledReason: busyReason,
    run: (ctx) => ctx.services.pickers.open("baseline"),
  }),
];
