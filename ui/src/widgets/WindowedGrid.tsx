// A table of fixed-height rows of which only the visible ones are rendered, for lists that can hold
// tens of thousands of rows. It is a focusable scroll region (both axes) holding an ARIA table whose
// header row stays on top; columns are one CSS grid template shared by the header and every row.

import { useVirtualizer } from "@tanstack/react-virtual";
import { useImperativeHandle, useRef } from "react";
import type { CSSProperties, ReactNode, Ref } from "react";

import "./windowed_grid.css";

export interface GridRow {
  /** Stable across renders for the same logical row. */
  key: string;
  cells: ReactNode[];
  className?: string;
  onMouseEnter?: () => void;
}

export interface WindowedGridHandle {
  /** Brings row `index` into view (nearest edge). */
  scrollToIndex(index: number, smooth?: boolean): void;
}

export interface WindowedGridProps {
  /** Accessible name of the scroll region. */
  regionLabel: string;
  /** Accessible name of the table. */
  tableLabel: string;
  /** grid-template-columns of every row. */
  columns: string;
  header: ReactNode[];
  rowCount: number;
  rowHeight: number;
  /** The row at `index`; called only for rendered rows. */
  row(index: number): GridRow;
  /** Maximum height of the scroll region, any CSS length. */
  maxHeight: string;
  /** Smallest width of the table (rows scroll horizontally below it): pixels or a CSS length. */
  minWidth: number | string;
  handle?: Ref<WindowedGridHandle>;
  onMouseLeave?: () => void;
  className?: string;
}

const kHeaderHeight = 36;
/** A cell's padding, left and right together (windowed_grid.css). */
const kCellPaddingPx = 20;

/**
 * A column of `columns` at least `minPx` wide and wide enough for the longest of `texts` in the
 * cell font, so that a value is never cut off: a character counts as 1ch, the width of a digit in
 * tabular figures, which separators, blanks and lower-case text stay within. `extraPx` is what the
 * cell puts around its text (a badge's padding).
 */
export function fitColumn(minPx: number, texts: readonly string[], extraPx = 0): string {
  const chars = texts.reduce((n, text) => Math.max(n, text.length), 0);
  if (chars === 0) return `${minPx}px`;
  return `max(${minPx}px, calc(${chars}ch + ${kCellPaddingPx + extraPx}px))`;
}

export function WindowedGrid(props: WindowedGridProps) {
  const { rowCount, rowHeight, columns, minWidth } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rowCount,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowHeight,
    overscan: 12,
    scrollPaddingStart: kHeaderHeight,
  });

  useImperativeHandle(
    props.handle,
    () => ({
      scrollToIndex(index: number, smooth = false) {
        if (index >= 0 && index < rowCount)
          virtualizer.scrollToIndex(index, { align: "auto", behavior: smooth ? "smooth" : "auto" });
      },
    }),
    [virtualizer, rowCount],
  );

  const gridStyle: CSSProperties = { gridTemplateColumns: columns };
  const items = virtualizer.getVirtualItems();
  return (
    <div
      ref={scrollRef}
      className={`windowed-grid ${props.className ?? ""}`}
      role="region"
      aria-label={props.regionLabel}
      tabIndex={0}
      style={{ maxHeight: props.maxHeight }}
      onMouseLeave={props.onMouseLeave}
    >
      <div role="table" aria-label={props.tableLabel} aria-rowcount={rowCount + 1} style={{ minWidth }}>
        <div role="rowgroup" className="windowed-grid-head">
          <div
            role="row"
            aria-rowindex={1}
            className="windowed-grid-row"
            style={{ ...gridStyle, minHeight: kHeaderHeight }}
          >
            {props.header.map((cell, i) => (
              <div role="columnheader" key={i} className="windowed-grid-th">
                {cell}
              </div>
            ))}
          </div>
        </div>
        <div role="rowgroup" className="windowed-grid-body" style={{ height: virtualizer.getTotalSize() }}>
          {items.map((item) => {
            const row = props.row(item.index);
            return (
              <div
                role="row"
                key={row.key}
                aria-rowindex={item.index + 2}
                className={`windowed-grid-row ${row.className ?? ""}`}
                style={{ ...gridStyle, height: rowHeight, transform: `translateY(${item.start}px)` }}
                onMouseEnter={row.onMouseEnter}
              >
                {row.cells.map((cell, i) => (
                  <div role="cell" key={i} className="windowed-grid-td">
                    {cell}
                  </div>
                ))}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
