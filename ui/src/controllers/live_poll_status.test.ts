// The status line knows a live poll's report from any other status: the report is marked as the
// poll's until something else is said, whoever says it.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ActionContext } from "../core/actions.ts";
import { installLiveCapture, toggleLiveCapture } from "./capture.ts";
import { connectTcp, harness, packet } from "./capture_test_support.ts";
import { reportOperationError, setStatus } from "./feedback.ts";
import { sendTargetCommand } from "./target.ts";

const pollsReport = (s: { feedback: { status: string; livePollStatus: string | null } }): boolean =>
  s.feedback.status === s.feedback.livePollStatus;

describe("a live poll's status", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each<[string, (ctx: ActionContext) => unknown]>([
    ["a status of another flow", (ctx) => setStatus(ctx, "Exported telemetry.csv")],
    ["an operation error", (ctx) => reportOperationError(ctx, "Export failed", "disk full", "Free some space.")],
    ["a target command's answer", (ctx) => sendTargetCommand(ctx, "prof-status")],
    [
      "a status written straight into the state",
      (ctx) => ctx.store.setState((s) => ({ ...s, feedback: { ...s.feedback, status: "SLA alarm: 1 function" } })),
    ],
  ])("is the poll's report until %s replaces it", async (_name, other) => {
    const h = harness({
      tcp_capture: () => Array.from(packet()),
      tcp_target_command: () => Array.from(new TextEncoder().encode("Profiler Status:\r\nEnabled: YES\r\n")),
    });
    await connectTcp(h);
    const stop = installLiveCapture(h.ctx);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.state().feedback.status).toMatch(/^Live hardware poll: /);
    expect(pollsReport(h.state())).toBe(true);
    await toggleLiveCapture(h.ctx);
    await vi.advanceTimersByTimeAsync(0);
    // Stopping live capture says nothing new: the last report stays the poll's.
    expect(pollsReport(h.state())).toBe(true);
    await other(h.ctx);
    expect(h.state().feedback.status).not.toMatch(/^Live hardware poll: /);
    expect(pollsReport(h.state())).toBe(false);
    stop();
  });
});
