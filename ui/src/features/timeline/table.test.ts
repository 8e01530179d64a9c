import { describe, expect, it } from "vitest";

import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";
import { pageOfSpan, pagerText, shownPage, spanRow } from "./table.ts";
import { spanListFrom } from "../../model/testing/spans.ts";

describe("span table", () => {
  it.each<{ page: number; spans: number; text: string }>([
    { page: 0, spans: 120, text: "Page 1 of 3 · Spans 1–50 of 120" },
    { page: 2, spans: 120, text: "Page 3 of 3 · Spans 101–120 of 120" },
    // A stored page beyond the last (after a shorter stream arrived) shows the last page.
    { page: 7, spans: 60, text: "Page 2 of 2 · Spans 51–60 of 60" },
    { page: 0, spans: 50, text: "Page 1 of 1 · Spans 1–50 of 50" },
    {
      page: 199,
      spans: 496_057,
      text: "Page 200 of 9922 · Spans 9951–10000 of 496057",
    },
  ])("page $page of $spans spans", ({ page, spans, text }) => {
    expect(pagerText(page, spans)).toBe(text);
  });

  it("finds the page of a span and pulls pages back into range", () => {
    expect([pageOfSpan(0), pageOfSpan(49), pageOfSpan(50)]).toEqual([0, 0, 1]);
    expect([shownPage(5, 120), shownPage(-1, 120), shownPage(3, 0)]).toEqual([2, 0, 0]);
  });

  it("shows SLA markers as events without start, duration or depth", () => {
    const spans = spanListFrom(
      [
        ["ctx-1", 2, 100, 250],
        ["ctx-1", 0, 800, 1000],
      ],
      (_, i) => i === 1,
    );
    const [span, marker] = spans as [TimelineSpan, TimelineSpan];
    const fmt = (t: number): string => `${t} c`;
    expect(spanRow(span, fmt)).toEqual({
      lane: "ctx-1",
      type: "task",
      name: "s1",
      start: "100 c",
      end: "250 c",
      duration: "150 c",
      depth: "2",
    });
    expect(spanRow(marker, fmt)).toEqual({
      lane: "ctx-1",
      type: "SLA breach marker",
      name: "s2",
      start: "Not available",
      end: "1000 c",
      duration: "Not available",
      depth: "Not available",
    });
  });
});
