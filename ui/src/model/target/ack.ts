// The page's acknowledgement check of the two target command replies, and the status phrase shown
// for a valid one. Replies come from the target verbatim and can be up to 4 MiB, so a reply quoted
// in an error is cut to a readable length.

import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";

export type TargetCommandWord = "prof-status" | "prof-reset";

/** Characters of a reply quoted in a refusal before it is cut and "…" appended. */
export const kMaxQuotedReplyChars = 200;

export const kResetAckText =
  "Hardware counters reset. Existing Celqor captures are unchanged; capture again to refresh.";
export const kInvalidFrequencyText = "Target reported an invalid clock frequency.";

const kResetLine = /(?:^|\n)OK: profiler reset\r?\n/;
const kStatusBlock = /Profiler Status:\r?\n\s*Enabled:\s*(?:YES|NO)\r?\n\s*Frequency:\s*[0-9]+ Hz\r?\n/;
const kEnabled = /Enabled:\s*(YES|NO)/;
const kFrequency = /Frequency:\s*([0-9]+) Hz/;

/** The trimmed reply as quoted in a refusal: "(empty response)", or cut to 200 characters and "…". */
export function quoteReply(reply: string): string {
  const trimmed = reply.trim();
  if (trimmed === "") return "(empty response)";
  if (trimmed.length <= kMaxQuotedReplyChars) return trimmed;
  // Cut by code points so a character outside the basic plane is never split.
  let out = "";
  let count = 0;
  for (const ch of trimmed) {
    if (count === kMaxQuotedReplyChars) return out + "…";
    out += ch;
    count++;
  }
  return out;
}

/** The status-line text for an acknowledged reply, or the refusal. */
export function checkTargetAck(command: TargetCommandWord, reply: string, locale?: string): Result<string> {
  const refused = (): Result<string> => fail(`Missing or invalid ${command} acknowledgement: ${quoteReply(reply)}`);
  if (command === "prof-reset") return kResetLine.test(reply) ? ok(kResetAckText) : refused();
  if (!kStatusBlock.test(reply)) return refused();
  const enabled = (kEnabled.exec(reply) as RegExpExecArray)[1] as string;
  const hz = Number((kFrequency.exec(reply) as RegExpExecArray)[1]);
  if (hz === 0 || hz > Number.MAX_SAFE_INTEGER) return fail(kInvalidFrequencyText);
  const mhz = (hz / 1_000_000).toFixed(1);
  return ok(`Target status: Enabled ${enabled}; ${mhz} MHz (${hz.toLocaleString(locale)} Hz).`);
}
