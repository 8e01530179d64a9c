// The self-cycle treemap: a canvas drawn by renderTreemap. Pointer: hover marks a function, click
// chooses a tile. Keyboard: the canvas takes focus; arrow keys move a cursor through the tiles in
// layout order (largest first), Home and End jump to the ends, Enter or Space chooses.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { KeyboardEvent, MouseEvent } from "react";

import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import { hitTestTreemap, renderTreemap, shareText } from "./treemap_render.ts";
import type { TreemapViewport } from "./treemap_render.ts";

export interface TreemapCanvasProps {
  tiles: readonly TreemapTile[];
  focus: number;
  dashed: ReadonlySet<number>;
  /** Keyboard cursor while the canvas has focus, else -1. */
  cursor: number;
  onCursor(index: number): void;
  selfCycles(tile: TreemapTile): string;
  onChoose(index: number): void;
  onHover(index: number): void;
}

export const kTreemapCssHeight = 360;

function tileName(tile: TreemapTile): string {
  return `${tile.record.functionName}, caller ${tile.record.callerName}, ${shareText(tile)} of self cycles`;
}

export function TreemapCanvas({
  tiles,
  focus,
  dashed,
  cursor,
  onCursor,
  selfCycles,
  onChoose,
  onHover,
}: TreemapCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [width, setWidth] = useState(0);
  const [hovered, setHovered] = useState(-1);

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    setWidth(canvas.clientWidth);
    const observer = new ResizeObserver(() => setWidth(canvas.clientWidth));
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || width === 0) return;
    const pixelRatio = window.devicePixelRatio || 1;
    const viewport: TreemapViewport = { width, height: kTreemapCssHeight, pixelRatio };
    canvas.width = Math.round(width * pixelRatio);
    canvas.height = Math.round(kTreemapCssHeight * pixelRatio);
    const style = getComputedStyle(canvas);
    renderTreemap(
      ctx,
      viewport,
      tiles,
      { focus, dashed, cursor },
      {
        selfCycles,
        fontFamily: style.fontFamily,
        gapColor: style.getPropertyValue("--bg-surface").trim() || "#0f172a",
      },
    );
  }, [tiles, focus, dashed, cursor, width, selfCycles]);

  const indexAt = useCallback(
    (event: MouseEvent<HTMLCanvasElement>): number => {
      const box = event.currentTarget.getBoundingClientRect();
      return hitTestTreemap(tiles, event.clientX - box.left, event.clientY - box.top, {
        width: box.width,
        height: box.height,
        pixelRatio: 1,
      });
    },
    [tiles],
  );

  const hover = (index: number): void => {
    if (index === hovered) return;
    setHovered(index);
    onHover(index);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLCanvasElement>): void => {
    if (tiles.length === 0) return;
    const at = cursor >= 0 ? cursor : Math.max(0, focus);
    let next: number;
    switch (event.key) {
      case "ArrowRight":
      case "ArrowDown":
        next = Math.min(tiles.length - 1, at + (cursor >= 0 ? 1 : 0));
        break;
      case "ArrowLeft":
      case "ArrowUp":
        next = Math.max(0, at - (cursor >= 0 ? 1 : 0));
        break;
      case "Home":
        next = 0;
        break;
      case "End":
        next = tiles.length - 1;
        break;
      case "Enter":
      case " ":
        event.preventDefault();
        onChoose(at);
        return;
      default:
        return;
    }
    event.preventDefault();
    onCursor(next);
  };

  const current = tiles[cursor >= 0 ? cursor : focus];
  const label =
    tiles.length === 0
      ? "Self cycle treemap: no measured cycles"
      : `Self cycle treemap, ${tiles.length} tiles. ${current ? tileName(current) : ""}. Arrow keys move between tiles; Enter inspects.`;
  const hoveredTile = tiles[hovered];

  return (
    <div role="group" aria-label="Self cycle treemap" className="treemap-frame">
      <canvas
        ref={canvasRef}
        className="treemap-canvas"
        style={{ height: kTreemapCssHeight }}
        tabIndex={0}
        role="img"
        aria-label={label}
        title={
          hoveredTile
            ? `${hoveredTile.record.functionName} (from ${hoveredTile.record.callerName}) · ${shareText(hoveredTile)}`
            : undefined
        }
        onMouseMove={(event) => hover(indexAt(event))}
        onMouseLeave={() => hover(-1)}
        onClick={(event) => {
          const index = indexAt(event);
          if (index < 0) return;
          onCursor(index);
          onChoose(index);
        }}
        onKeyDown={onKeyDown}
        onFocus={() => onCursor(tiles.length > 0 ? Math.max(0, focus) : -1)}
        onBlur={() => onCursor(-1)}
      />
    </div>
  );
}
