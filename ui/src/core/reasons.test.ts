import { describe, expect, it } from "vitest";

import { captureBlocker, targetLinkReason, targetReason } from "./reasons.ts";
import { initialState } from "./state.ts";
import type { AppState } from "./state.ts";

function state(connected: boolean, live: boolean, importing: boolean): AppState {
  const s = initialState();
  return {
    ...s,
    target: { ...s.target, connected, live },
    imports: { ...s.imports, pending: importing ? "snapshot" : null },
  };
}

describe("what keeps a capture from running", () => {
  it.each([
    ["no link, live and importing: the link first", false, true, true, "no-link", "Connect to a hardware target first"],
    ["live and importing: live capture next", true, true, true, "live", "Stop capture first"],
    ["importing", true, false, true, "busy", "File import in progress"],
    ["ready", true, false, false, null, null],
  ] as const)("%s", (_name, connected, live, importing, blocker, reason) => {
    const s = state(connected, live, importing);
    expect(captureBlocker(s)).toBe(blocker);
    expect(targetReason(s)).toBe(reason);
  });

  it("leaves another operation out of the link's own reason", () => {
    expect(targetLinkReason(state(true, false, true))).toBeNull();
    expect(targetLinkReason(state(true, true, true))).toBe("Stop capture first");
  });
});
