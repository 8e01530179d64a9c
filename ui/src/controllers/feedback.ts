// The status line and the one operation-error path every controller reports through.

import type { ActionContext } from "../core/actions.ts";
import type { OperationError } from "../core/state.ts";
import { errorText } from "../bridge/client.ts";

export function setStatus(ctx: ActionContext, status: string): void {
  ctx.store.setState((s) => (s.feedback.status === status ? s : { ...s, feedback: { ...s.feedback, status } }));
}

/** Shows the error box and sets the status line to "{title}: {detail}". */
export function reportOperationError(ctx: ActionContext, title: string, detail: string, guidance: string): void {
  ctx.store.setState((s) => {
    const old = s.feedback.error;
    // The same report twice keeps the same object, so the box is not redrawn.
    const error: OperationError =
      old && old.title === title && old.detail === detail && old.guidance === guidance
        ? old
        : { title, detail, guidance };
    return { ...s, feedback: { ...s.feedback, status: `${title}: ${detail}`, error } };
  });
}

export function clearOperationError(ctx: ActionContext): void {
  ctx.store.setState((s) => (s.feedback.error === null ? s : { ...s, feedback: { ...s.feedback, error: null } }));
}

/** The error text of a failure: the error's message, or the text form of any other value. */
export { errorText };
