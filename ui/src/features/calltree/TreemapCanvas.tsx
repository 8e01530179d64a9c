// The self-cycle treemap: a canvas drawn by renderTreemap, with a transparent button laid over each
// tile for the keyboard and assistive technology (the canvas itself is hidden from them; beyond
// kMaxTileButtons tiles, the largest ones and the keyboard's position have buttons). Pointer: hover
// marks a function, click chooses a tile. Keyboard: one tile button is in the tab order (the focus
// tile); arrow keys move between the tiles in layout order (largest first), Home and End jump to
// the ends, Enter or Space chooses. The canvas draws the keyboard cursor.

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { FocusEvent, KeyboardEvent, MouseEvent } from "react";

import type { Theme } from "../../core/state.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import { kTreemapHeight, kTreemapWidth } from "../../model/analysis/treemap_layout.ts";
import { hitTestTreemap, renderTreemap, tileButtonIndices, tileName, tileTooltip } from "./treemap_render.ts";
import type { TreemapViewport } from "./treemap_render.ts";
import { CanvasSurface } from "../../widgets/CanvasSurface.tsx";
import type { CanvasSurfaceHandle, SurfaceSize } from "../../widgets/CanvasSurface.tsx";

export interface TreemapCanvasProps {
  tiles: readonly TreemapTile[];
  focus: number;
  dashed: ReadonlySet<number>;
  /** Keyboard cursor while a tile button has focus, else -1. */
  cursor: number;
  onCursor(index: number): void;
  selfCycles(tile: TreemapTile): string;
  onChoose(index: number): void;
  onHover(index: number): void;
  /** The page theme: the gaps between tiles take its panel colour, so a switch redraws. */
  theme: Theme;
}

export const kTreemapCssHeight = 360;

const percent = (value: number, whole: number): string => `${(value / whole) * 100}%`;

/**
 * A CSS colour as "#rrggbb", read back through the context (which spells opaque colours so,
 * whichever form the stylesheet uses: "#fff", "white", rgb()); the dark panel colour when the
 * value is not a colour.
 */
function hexColor(ctx: CanvasRenderingContext2D, value: string): string {
  ctx.fillStyle = "#0f172a";
  ctx.fillStyle = value.trim();
  return String(ctx.fillStyle);
}

/** The index of the tile button an event came from, or -1. */
function tileIndexOf(target: EventTarget | null): number {
  const button = target instanceof Element ? target.closest<HTMLElement>("[data-tile]") : null;
  return button ? Number(button.dataset.tile) : -1;
}

/** A tile's button, placed over it by the layout in percent of the 1000 × 360 box. */
const TileButton = memo(function TileButton({
  tile,
  index,
  pressed,
  tabStop,
}: {
  tile: TreemapTile;
  index: number;
  pressed: boolean;
  tabStop: boolean;
}) {
  return (
    <button
      type="button"
      className="treemap-tile"
      data-tile={index}
      tabIndex={tabStop ? 0 : -1}
      aria-label={tileName(tile)}
      aria-pressed={pressed}
      title={tileTooltip(tile)}
      style={{
        left: percent(tile.x, kTreemapWidth),
        top: percent(tile.y, kTreemapHeight),
        width: percent(tile.width, kTreemapWidth),
        height: percent(tile.height, kTreemapHeight),
      }}
    />
  );
});

export function TreemapCanvas({
  tiles,
  focus,
  dashed,
  cursor,
  onCursor,
  selfCycles,
  onChoose,
  onHover,
  theme,
}: TreemapCanvasProps) {
  const canvasRef = useRef<CanvasSurfaceHandle>(null);
  const frameRef = useRef<HTMLDivElement>(null);
  const [hovered, setHovered] = useState(-1);

  const draw = useCallback(
    (ctx: CanvasRenderingContext2D, size: SurfaceSize) => {
      const viewport: TreemapViewport = { width: size.width, height: kTreemapCssHeight, pixelRatio: size.pixelRatio };
      // The theme's tokens are in place before this runs (the shell sets them in a layout effect).
      const style = getComputedStyle(ctx.canvas);
      renderTreemap(
        ctx,
        viewport,
        tiles,
        { focus, dashed, cursor },
        { selfCycles, fontFamily: style.fontFamily, gapColor: hexColor(ctx, style.getPropertyValue("--bg-surface")) },
      );
    },
    [tiles, focus, dashed, cursor, selfCycles],
  );
  // A theme switch changes the tokens the drawing reads.
  useEffect(() => canvasRef.current?.redraw(), [theme]);

  const indexAt = useCallback(
    (event: MouseEvent<HTMLElement>): number => {
      const box = canvasRef.current?.canvas()?.getBoundingClientRect();
      if (!box) return -1;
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

  // A tile beyond the buttons' cap gets its button once it is the cursor: the key moves the cursor,
  // and the focus follows after that render.
  const pendingFocus = useRef(-1);
  const tileButton = (index: number) => frameRef.current?.querySelector<HTMLElement>(`[data-tile="${index}"]`);
  useLayoutEffect(() => {
    if (pendingFocus.current < 0) return;
    tileButton(pendingFocus.current)?.focus();
    pendingFocus.current = -1;
  });
  const focusTile = (index: number): void => {
    const button = tileButton(index);
    if (button) {
      button.focus();
    } else {
      pendingFocus.current = index;
      onCursor(index);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const at = tileIndexOf(event.target);
    if (at < 0) return;
    let next: number;
    switch (event.key) {
      case "ArrowRight":
      case "ArrowDown":
        next = Math.min(tiles.length - 1, at + 1);
        break;
      case "ArrowLeft":
      case "ArrowUp":
        next = Math.max(0, at - 1);
        break;
      case "Home":
        next = 0;
        break;
      case "End":
        next = tiles.length - 1;
        break;
      default:
        return;
    }
    event.preventDefault();
    focusTile(next);
  };

  const tabStop = Math.max(0, focus);
  const hoveredTile = tiles[hovered];

  // Focus moving from one tile to the next blurs the first; only leaving the treemap clears the cursor.
  const onBlur = (event: FocusEvent<HTMLDivElement>): void => {
    if (tileIndexOf(event.relatedTarget) < 0) onCursor(-1);
  };

  return (
    <div
      ref={frameRef}
      role="group"
      aria-label="Self cycle treemap"
      className="treemap-frame"
      style={{ height: kTreemapCssHeight }}
      onMouseMove={(event) => hover(indexAt(event))}
      onMouseLeave={() => hover(-1)}
      onClick={(event) => {
        // A tile without a button (beyond the cap) is found under the pointer.
        const own = tileIndexOf(event.target);
        const index = own >= 0 ? own : indexAt(event);
        if (index < 0) return;
        onCursor(index);
        onChoose(index);
      }}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        const index = tileIndexOf(event.target);
        if (index >= 0) onCursor(index);
      }}
      onBlur={onBlur}
    >
      <CanvasSurface
        handle={canvasRef}
        draw={draw}
        className="treemap-canvas"
        style={{ height: kTreemapCssHeight }}
        aria-hidden="true"
        title={hoveredTile ? tileTooltip(hoveredTile) : undefined}
      />
      {tileButtonIndices(tiles.length, focus, cursor).map((i) => (
        <TileButton key={i} tile={tiles[i] as TreemapTile} index={i} pressed={i === focus} tabStop={i === tabStop} />
      ))}
    </div>
  );
}
