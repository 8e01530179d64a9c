// Recognition of a lost target from an error. The back end's link texts are the interface: input
// that cannot be cleared, a command word that cannot be sent, a failed capture read, a device or
// target that closed, a link that is not open or connected; plus what the platform may raise for a
// removed device or a failed network request. Time-outs, size limits, invalid replies and connect
// failures are not lost-target errors: the link may still be usable. The pattern is data in
// lost_target_pattern.json, which the back end's link tests read as well, so that its texts are
// checked against this very pattern.

import lostTargetPattern from "./lost_target_pattern.json";

export const kLostTargetPattern = new RegExp(lostTargetPattern.pattern, lostTargetPattern.flags);

/** The text a failure shows: an error's message, or the text form of any other thrown value. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The text tested: "{name}: {message}" for an error object, the plain text for anything else. */
function testedText(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

export function isTargetDisconnectError(error: unknown): boolean {
  return kLostTargetPattern.test(testedText(error));
}
