// The timeline's spans and drawing index, derived once per event list, symbol table and task-name
// table (compared by reference) and kept while those stay the same, so leaving the view and coming
// back, or a new display unit, never rebuilds them.

import { buildTimelineScene } from "../../model/analysis/timeline_index.ts";
import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import { buildTimelineSpans } from "../../model/analysis/timeline_spans.ts";
import type { SpanSymbols, TaskNames } from "../../model/analysis/timeline_spans.ts";
import type { StreamEvent } from "../../model/formats/records.ts";

interface Entry {
  events: readonly StreamEvent[];
  symbols: SpanSymbols | null;
  taskNames: TaskNames | null;
  scene: TimelineScene;
}

let last: Entry | null = null;

/**
 * Names of the User Timing measures (read by the benchmark and profilers): span building, and the
 * lanes and drawing index built from the spans.
 */
export const kSpansMeasure = "timeline: spans";
export const kIndexMeasure = "timeline: index";

export function timelineSceneOf(
  events: readonly StreamEvent[],
  symbols: SpanSymbols | null,
  taskNames: TaskNames | null,
): TimelineScene {
  if (last && last.events === events && last.symbols === symbols && last.taskNames === taskNames) return last.scene;
  const started = performance.now();
  const spans = buildTimelineSpans(events, symbols, taskNames);
  const built = performance.now();
  const scene = buildTimelineScene(spans);
  const indexed = performance.now();
  performance.measure(kSpansMeasure, {
    start: started,
    end: built,
    detail: { events: events.length, spans: spans.length },
  });
  performance.measure(kIndexMeasure, { start: built, end: indexed });
  last = { events, symbols, taskNames, scene };
  return scene;
}
