// Opaque colours for translucent paint: a colour at some opacity over an opaque colour below it,
// worked out once and filled as one opaque colour (much cheaper to rasterise than blending).

function rgbOf(hex: string): [number, number, number] {
  const v = Number.parseInt(hex.slice(1, 7), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function hexOf(rgb: readonly number[]): string {
  return (
    "#" +
    rgb
      .map((c) =>
        Math.round(Math.min(255, Math.max(0, c)))
          .toString(16)
          .padStart(2, "0"),
      )
      .join("")
  );
}

/** `color` ("#rrggbb") at opacity `alpha` over the opaque `under`, as one opaque "#rrggbb". */
export function blend(color: string, under: string, alpha: number): string {
  const a = rgbOf(color);
  const b = rgbOf(under);
  return hexOf(a.map((c, i) => c * alpha + (b[i] as number) * (1 - alpha)));
}

/** Blends remembered by their inputs: a frame asks for the same few again and again. */
export class ColorMixer {
  private readonly blends = new Map<string, string>();

  blend(color: string, under: string, alpha: number): string {
    const key = `${color}${under}${alpha}`;
    let out = this.blends.get(key);
    if (out === undefined) {
      out = blend(color, under, alpha);
      this.blends.set(key, out);
    }
    return out;
  }

  /**
   * The fill of span layer `layer`: `color` at `alpha` over the layer below (the lane's `row` for
   * layer 0). Deeper spans lie over their parents, so this is what blending each box would show.
   */
  layerColor(color: string, layer: number, row: string, alpha: number): string {
    let under = row;
    for (let l = 0; l <= layer; l++) under = this.blend(color, under, alpha);
    return under;
  }
}
