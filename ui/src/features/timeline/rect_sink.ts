// Where the timeline's opaque rectangles go. Rows, grid lines and span boxes make up nearly all of a
// frame; drawn one by one through a 2D context, each is an operation the canvas records and replays
// when it rasterises the frame. Written straight into a pixel buffer and handed over once, they cost
// one copy instead. Text, outlines and translucent marks still go through the context.

/** Opaque rectangles in CSS pixels, filled in the order given. Colours are "#rrggbb". */
export interface RectSink {
  /** Starts a frame of `width` x `height` CSS pixels at `devicePixelRatio`. */
  begin(width: number, height: number, devicePixelRatio: number): void;
  fill(color: string, x: number, y: number, w: number, h: number): void;
  /** Puts what was filled on the canvas; drawing through the context comes after it. */
  finish(ctx: CanvasRenderingContext2DLike): void;
}

/** What a sink needs of a 2D context. */
export interface CanvasRenderingContext2DLike {
  fillStyle: string | CanvasGradient | CanvasPattern;
  fillRect(x: number, y: number, w: number, h: number): void;
  putImageData?(data: ImageData, dx: number, dy: number): void;
}

/** Fills through the context itself (what tests record, and a fallback without ImageData). */
export class ContextRects implements RectSink {
  private ctx: CanvasRenderingContext2DLike;

  constructor(ctx: CanvasRenderingContext2DLike) {
    this.ctx = ctx;
  }

  begin(): void {}

  fill(color: string, x: number, y: number, w: number, h: number): void {
    if (w <= 0 || h <= 0) return;
    this.ctx.fillStyle = color;
    this.ctx.fillRect(x, y, w, h);
  }

  finish(): void {}
}

const colors = new Map<string, number>();

/** "#rrggbb" as one opaque pixel of an RGBA byte buffer read as little-endian 32-bit words. */
export function pixelOf(color: string): number {
  let pixel = colors.get(color);
  if (pixel === undefined) {
    const v = Number.parseInt(color.slice(1, 7), 16);
    const r = (v >> 16) & 255;
    const g = (v >> 8) & 255;
    const b = v & 255;
    pixel = kLittleEndian
      ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0
      : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
    colors.set(color, pixel);
  }
  return pixel;
}

const kLittleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/**
 * Fills into an RGBA buffer at device resolution, edges rounded to whole device pixels, and puts
 * the buffer on the canvas in one call. The rectangles of a frame are kept until `finish`, then
 * painted band by band: between two consecutive rectangle edges in y every row is the same, so only
 * the first row of a band is painted (the band's rectangles in their order) and the others are
 * copies of it. The buffer is kept between frames; a frame must cover every pixel.
 */
export class PixelRects implements RectSink {
  private image: ImageData | null = null;
  private words = new Uint32Array(0);
  private w = 0;
  private h = 0;
  private scale = 1;
  private count = 0;
  private x0: number[] = [];
  private x1: number[] = [];
  private y0: number[] = [];
  private y1: number[] = [];
  private pixel: number[] = [];
  private edges = new Int32Array(0);
  private keys = new Float64Array(0);
  private active: number[] = [];

  begin(width: number, height: number, devicePixelRatio: number): void {
    this.scale = devicePixelRatio;
    this.count = 0;
    const w = Math.max(1, Math.round(width * devicePixelRatio));
    const h = Math.max(1, Math.round(height * devicePixelRatio));
    if (!this.image || this.image.width !== w || this.image.height !== h) {
      this.image = new ImageData(w, h);
      this.words = new Uint32Array(this.image.data.buffer);
      this.w = w;
      this.h = h;
    }
  }

  fill(color: string, x: number, y: number, w: number, h: number): void {
    const s = this.scale;
    const x0 = Math.max(0, Math.round(x * s));
    const x1 = Math.min(this.w, Math.round((x + w) * s));
    const y0 = Math.max(0, Math.round(y * s));
    const y1 = Math.min(this.h, Math.round((y + h) * s));
    if (x1 <= x0 || y1 <= y0) return;
    const k = this.count++;
    this.x0[k] = x0;
    this.x1[k] = x1;
    this.y0[k] = y0;
    this.y1[k] = y1;
    this.pixel[k] = pixelOf(color);
  }

  finish(ctx: CanvasRenderingContext2DLike): void {
    if (!this.image) return;
    this.paint();
    if (ctx.putImageData) ctx.putImageData(this.image, 0, 0);
  }

  private paint(): void {
    const { words, count, x0, x1, y0, y1, pixel } = this;
    const stride = this.w;
    // Rectangles by top edge (ties in the order given), as keys top * 2^21 + index sorted natively;
    // the active ones kept in the order given.
    if (this.keys.length < count) this.keys = new Float64Array(Math.max(count, 2 * this.keys.length));
    const keys = this.keys.subarray(0, count);
    for (let k = 0; k < count; k++) keys[k] = (y0[k] as number) * 2097152 + k;
    keys.sort();
    if (this.edges.length < 2 * count + 2) this.edges = new Int32Array(Math.max(2 * count + 2, 2 * this.edges.length));
    const edges = this.edges.subarray(0, 2 * count + 2);
    for (let k = 0; k < count; k++) {
      edges[2 * k] = y0[k] as number;
      edges[2 * k + 1] = y1[k] as number;
    }
    edges[2 * count] = 0;
    edges[2 * count + 1] = this.h;
    edges.sort();
    let active = this.active;
    active.length = 0;
    let next = 0;
    let top = edges[0] as number;
    for (let e = 1; e < edges.length; e++) {
      const bottom = edges[e] as number;
      if (bottom <= top) continue;
      let added = false;
      while (next < count && (y0[(keys[next] as number) % 2097152] as number) <= top) {
        active.push((keys[next++] as number) % 2097152);
        added = true;
      }
      active = active.filter((k) => (y1[k] as number) > top);
      if (added) active.sort((a, b) => a - b);
      const row = top * stride;
      for (const k of active) {
        const from = row + (x0[k] as number);
        const to = row + (x1[k] as number);
        const p = pixel[k] as number;
        if (to - from <= 8) for (let i = from; i < to; i++) words[i] = p;
        else words.fill(p, from, to);
      }
      for (let y = top + 1; y < bottom; y++) words.copyWithin(y * stride, row, row + stride);
      top = bottom;
    }
    this.active = active;
  }
}
