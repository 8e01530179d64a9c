// Drawing and hit testing of the self-cycle treemap: tiles laid out in a 1000 × 360 box (see
// layoutTreemap) scaled to the canvas. Plain functions over a 2D context, so they can be tested with
// a context that records its calls.

import { kTreemapHeight, kTreemapWidth } from "../../model/analysis/treemap_layout.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";

export const TREEMAP_COLORS = [
  "#0369a1",
  "#4f46e5",
  "#0f766e",
  "#92400e",
  "#7c3aed",
  "#db2777",
  "#2563eb",
  "#047857",
] as const;

/** The part of a 2D context the treemap uses. */
export type TreemapContext = Pick<
  CanvasRenderingContext2D,
  | "setTransform"
  | "createImageData"
  | "putImageData"
  | "strokeRect"
  | "fillText"
  | "measureText"
  | "save"
  | "restore"
  | "beginPath"
  | "rect"
  | "clip"
  | "setLineDash"
> & {
  fillStyle: CanvasRenderingContext2D["fillStyle"];
  strokeStyle: CanvasRenderingContext2D["strokeStyle"];
  lineWidth: number;
  font: string;
  textBaseline: CanvasTextBaseline;
};

export interface TreemapViewport {
  /** CSS pixels. */
  width: number;
  height: number;
  pixelRatio: number;
}

export interface TreemapMarks {
  /** Tile with a solid outline (the selected edge), or -1. */
  focus: number;
  /** Tiles with a dashed outline (other edges of the selected or hovered function). */
  dashed: ReadonlySet<number>;
  /** Keyboard position while the treemap has focus, or -1. */
  cursor: number;
}

export interface TreemapText {
  /** Self cycles of a tile in the display unit. */
  selfCycles(tile: TreemapTile): string;
  fontFamily: string;
  /** Colour of the gaps between tiles (the panel's background), "#rrggbb". */
  gapColor: string;
}

/** Tiles wider than this (layout units) and higher than `kLabelMinHeight` show name and share. */
export const kLabelMinWidth = 90;
export const kLabelMinHeight = 44;
/** ... and higher than this also the self cycles. */
export const kCyclesMinHeight = 90;

export function shareText(tile: TreemapTile): string {
  return `${tile.share.toFixed(1)}%`;
}

/** A tile's accessible name. */
export function tileName(tile: TreemapTile): string {
  return `${tile.record.functionName}, caller ${tile.record.callerName}, ${shareText(tile)} of self cycles`;
}

/**
 * The most tiles that get a button of their own at once. A snapshot can hold 65,535 tiles, and that
 * many buttons take seconds to lay out on every change; below the cap (any ordinary profile) every
 * tile has its button.
 */
export const kMaxTileButtons = 2000;

/**
 * The tiles with a button: the first `cap` in layout order (the largest), then the focus tile and
 * the keyboard cursor with its two neighbours, so that the arrow keys reach every tile. Ascending.
 */
export function tileButtonIndices(count: number, focus: number, cursor: number, cap = kMaxTileButtons): number[] {
  const shown = new Set<number>();
  for (let i = 0; i < Math.min(count, cap); i++) shown.add(i);
  for (const i of [focus, cursor - 1, cursor, cursor + 1]) {
    if (cursor < 0 && i !== focus) continue;
    if (i >= 0 && i < count) shown.add(i);
  }
  return [...shown].sort((a, b) => a - b);
}

/** A tile's tooltip. */
export function tileTooltip(tile: TreemapTile): string {
  return `${tile.record.functionName} (from ${tile.record.callerName}) · ${shareText(tile)}`;
}

/** The longest start of `text` (with "…" when cut) that fits `maxWidth` pixels. */
export function fitText(ctx: Pick<TreemapContext, "measureText">, text: string, maxWidth: number): string {
  if (ctx.measureText(text).width <= maxWidth) return text;
  let lo = 0;
  let hi = text.length;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (ctx.measureText(text.slice(0, mid) + "…").width <= maxWidth) lo = mid;
    else hi = mid - 1;
  }
  return lo === 0 ? "" : text.slice(0, lo) + "…";
}

function scaled(tile: TreemapTile, viewport: TreemapViewport): [number, number, number, number] {
  const sx = viewport.width / kTreemapWidth;
  const sy = viewport.height / kTreemapHeight;
  return [tile.x * sx, tile.y * sy, tile.width * sx, tile.height * sy];
}

/** "#rrggbb" as one pixel of ImageData read through a little-endian Uint32Array view. */
export function packColor(hex: string): number {
  const v = /^#[0-9a-f]{6}$/i.test(hex) ? parseInt(hex.slice(1), 16) : 0x0f172a;
  return ((0xff << 24) | ((v & 0xff) << 16) | (v & 0xff00) | ((v >> 16) & 0xff)) >>> 0;
}

const kPackedColors = TREEMAP_COLORS.map(packColor);

/** Painted first; tile edges rounded to whole pixels partition the box, so none of it should show. */
export const kBackdropColor = "#475569";

/**
 * Paints the tiles into an image of `w` × `h` device pixels. Tile edges are rounded to whole pixels:
 * the layout partitions the box, so the rounded tiles cover every pixel once, and a tile smaller than
 * a pixel either takes a whole pixel or none (tiny edges fold into their neighbours). A tile at least
 * 3 pixels in both directions gets a one-pixel gap line on its top and left edges. The cost follows
 * the painted area, which keeps 65,535 tiles cheap.
 */
export function paintTiles(
  pixels: Uint32Array,
  w: number,
  h: number,
  tiles: readonly TreemapTile[],
  gapColor: number,
): void {
  pixels.fill(packColor(kBackdropColor));
  const sx = w / kTreemapWidth;
  const sy = h / kTreemapHeight;
  for (let i = 0; i < tiles.length; i++) {
    const t = tiles[i] as TreemapTile;
    const x0 = Math.round(t.x * sx);
    const x1 = Math.min(w, Math.round((t.x + t.width) * sx));
    const y0 = Math.round(t.y * sy);
    const y1 = Math.min(h, Math.round((t.y + t.height) * sy));
    if (x1 <= x0 || y1 <= y0) continue;
    const colour = kPackedColors[i % kPackedColors.length] as number;
    const gap = x1 - x0 >= 3 && y1 - y0 >= 3;
    for (let y = y0; y < y1; y++) {
      const row = y * w;
      if (gap && y === y0) {
        pixels.fill(gapColor, row + x0, row + x1);
        continue;
      }
      if (gap) {
        pixels[row + x0] = gapColor;
        pixels.fill(colour, row + x0 + 1, row + x1);
      } else {
        pixels.fill(colour, row + x0, row + x1);
      }
    }
  }
}

export function renderTreemap(
  ctx: TreemapContext,
  viewport: TreemapViewport,
  tiles: readonly TreemapTile[],
  marks: TreemapMarks,
  text: TreemapText,
): void {
  const { width, height, pixelRatio } = viewport;
  const w = Math.round(width * pixelRatio);
  const h = Math.round(height * pixelRatio);
  if (w > 0 && h > 0) {
    const image = ctx.createImageData(w, h);
    paintTiles(new Uint32Array(image.data.buffer), w, h, tiles, packColor(text.gapColor));
    ctx.putImageData(image, 0, 0);
  }
  ctx.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
  ctx.textBaseline = "top";
  for (const tile of tiles) {
    if (!(tile.width > kLabelMinWidth && tile.height > kLabelMinHeight)) continue;
    const [x, y, w, h] = scaled(tile, viewport);
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
    ctx.fillStyle = "#ffffff";
    const room = w - 16;
    ctx.font = `700 12px ${text.fontFamily}`;
    ctx.fillText(fitText(ctx, tile.record.functionName, room), x + 8, y + 8);
    ctx.font = `400 11px ${text.fontFamily}`;
    ctx.fillText(fitText(ctx, shareText(tile), room), x + 8, y + 25);
    if (tile.height > kCyclesMinHeight) {
      ctx.font = `400 10.5px ${text.fontFamily}`;
      ctx.fillText(fitText(ctx, text.selfCycles(tile), room), x + 8, y + 41);
    }
    ctx.restore();
  }
  const outline = (i: number, lineWidth: number, dash: number[], colour: string) => {
    const tile = tiles[i];
    if (!tile) return;
    const [x, y, w, h] = scaled(tile, viewport);
    ctx.strokeStyle = colour;
    ctx.lineWidth = lineWidth;
    ctx.setLineDash(dash);
    const inset = lineWidth / 2 + 1;
    ctx.strokeRect(x + inset, y + inset, Math.max(0, w - 2 * inset), Math.max(0, h - 2 * inset));
  };
  for (const i of marks.dashed) if (i !== marks.focus) outline(i, 1.5, [5, 3], "#ffffff");
  if (marks.focus >= 0) outline(marks.focus, 2, [], "#ffffff");
  if (marks.cursor >= 0) outline(marks.cursor, 3, [2, 2], "#facc15");
  ctx.setLineDash([]);
}

/** The tile under the point (CSS pixels in the viewport), or -1. */
export function hitTestTreemap(tiles: readonly TreemapTile[], x: number, y: number, viewport: TreemapViewport): number {
  const lx = (x / viewport.width) * kTreemapWidth;
  const ly = (y / viewport.height) * kTreemapHeight;
  for (let i = 0; i < tiles.length; i++) {
    const t = tiles[i] as TreemapTile;
    if (lx >= t.x && lx < t.x + t.width && ly >= t.y && ly < t.y + t.height) return i;
  }
  return -1;
}
