// The error box's dismiss button.

import { clearOperationError } from "../../controllers/feedback.ts";
import { defineAction } from "../../core/actions.ts";

export const feedbackActions = [
  defineAction({
    id: "error-dismiss",
    group: "Action",
    title: () => "Dismiss error",
    disabledReason: () => null,
    run: clearOperationError,
  }),
];
