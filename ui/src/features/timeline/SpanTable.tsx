// The paged table of all spans: the canvas's text alternative. A span's name is a toggle that pins
// it, so spans can be chosen and shown on the canvas from the keyboard.

import { memo, useMemo } from "react";

import { spanAt } from "../../model/analysis/timeline_spans.ts";
import type { TimelineSpans } from "../../model/analysis/timeline_spans.ts";
import { TIMELINE_PAGE_SIZE, pageCount, pagerText, shownPage, spanRow } from "./table.ts";

export interface SpanTableProps {
  spans: TimelineSpans;
  page: number;
  pinnedSpan: number;
  formatTick: (ticks: number) => string;
  onPage: (page: number) => void;
  onSelect: (span: number) => void;
}

interface BodyProps {
  spans: TimelineSpans;
  from: number;
  pinnedSpan: number;
  formatTick: (ticks: number) => string;
  onSelect: (span: number) => void;
}

// Rebuilt only when the page's spans, the formatter (unit, frequency) or the pinned row change.
const SpanTableBody = memo(function SpanTableBody({ spans, from, pinnedSpan, formatTick, onSelect }: BodyProps) {
  const rows = useMemo(() => {
    const out = [];
    const to = Math.min(spans.length, from + TIMELINE_PAGE_SIZE);
    for (let i = from; i < to; i++) out.push({ index: i, row: spanRow(spanAt(spans, i), formatTick) });
    return out;
  }, [spans, from, formatTick]);
  return (
    <tbody>
      {rows.map(({ index, row }) => {
        const selected = index === pinnedSpan;
        return (
          <tr
            key={index}
            className={selected ? "row-selected" : undefined}
            aria-current={selected ? "true" : undefined}
          >
            <td>{row.lane}</td>
            <td>{row.type}</td>
            <td>
              <button
                type="button"
                className="tl-span-pick"
                aria-pressed={selected}
                title={selected ? "Unpin this span" : "Pin this span and show it on the timeline"}
                onClick={() => onSelect(index)}
              >
                {row.name}
              </button>
            </td>
            <td className="num mono">{row.start}</td>
            <td className="num mono">{row.end}</td>
            <td className="num mono">{row.duration}</td>
            <td className="num mono">{row.depth}</td>
          </tr>
        );
      })}
    </tbody>
  );
});

export function SpanTable({ spans, page, pinnedSpan, formatTick, onPage, onSelect }: SpanTableProps) {
  const pages = pageCount(spans.length);
  const shown = shownPage(page, spans.length);
  return (
    <>
      <div className="tl-table-scroll" role="region" aria-label="Timeline data table, scroll horizontally" tabIndex={0}>
        <table className="metrics-table tl-table">
          <caption>Decoded timeline spans and SLA breach markers</caption>
          <thead>
            <tr>
              <th scope="col">Lane</th>
              <th scope="col">Type</th>
              <th scope="col">Name</th>
              <th scope="col" className="num">
                Start
              </th>
              <th scope="col" className="num">
                End / event time
              </th>
              <th scope="col" className="num">
                Duration
              </th>
              <th scope="col" className="num">
                Depth
              </th>
            </tr>
          </thead>
          <SpanTableBody
            spans={spans}
            from={shown * TIMELINE_PAGE_SIZE}
            pinnedSpan={pinnedSpan}
            formatTick={formatTick}
            onSelect={onSelect}
          />
        </table>
      </div>
      <nav className="tl-pager" aria-label="Timeline table pages">
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          disabled={shown === 0}
          onClick={() => onPage(shown - 1)}
        >
          Previous page
        </button>
        <span className="tl-pager-text" aria-live="polite">
          {pagerText(shown, spans.length)}
        </span>
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          disabled={shown >= pages - 1}
          onClick={() => onPage(shown + 1)}
        >
          Next page
        </button>
      </nav>
    </>
  );
}
