import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { layoutTreemap } from "../../model/analysis/treemap_layout.ts";
import { record } from "../../model/testing/records.ts";
import { TreemapCanvas } from "./TreemapCanvas.tsx";

const noop = () => undefined;

function render(focus: number): string {
  // 50 | 30 | 20 cycles: (0, 0, 500, 360), (500, 0, 300, 360), (800, 0, 200, 360).
  const tiles = layoutTreemap([
    record({ fn: "FOC_Loop", caller: "main", fnAddress: 1, callerSite: 0x10, totalCycles: 50 }),
    record({ fn: "PID_Update", caller: "FOC_Loop", fnAddress: 2, callerSite: 0x20, totalCycles: 30 }),
    record({ fn: "UART_Tx", caller: "<root>", fnAddress: 3, totalCycles: 20 }),
  ]);
  return renderToStaticMarkup(
    <TreemapCanvas
      tiles={tiles}
      focus={focus}
      dashed={new Set()}
      cursor={-1}
      onCursor={noop}
      selfCycles={() => ""}
      onChoose={noop}
      onHover={noop}
      theme="dark"
    />,
  );
}

/** The attributes of each button, in document order. */
function buttons(html: string): Record<string, string>[] {
  return [...html.matchAll(/<button([^>]*)>/g)].map((m) =>
    Object.fromEntries([...(m[1] ?? "").matchAll(/ ([\w-]+)="([^"]*)"/g)].map((a) => [a[1], a[2]])),
  );
}

describe("TreemapCanvas", () => {
  it("holds one named button per tile inside the treemap group, over a canvas hidden from assistive technology", () => {
    const html = render(0);
    expect(html).toMatch(/^<div role="group" aria-label="Self cycle treemap"/);
    expect(html).toContain('<canvas class="treemap-canvas" style="height:360px" aria-hidden="true">');
    expect(buttons(html).map((b) => [b["aria-label"], b.title, b.style])).toEqual([
      [
        "FOC_Loop, caller main, 50.0% of self cycles",
        "FOC_Loop (from main) · 50.0%",
        "left:0%;top:0%;width:50%;height:100%",
      ],
      [
        "PID_Update, caller FOC_Loop, 30.0% of self cycles",
        "PID_Update (from FOC_Loop) · 30.0%",
        "left:50%;top:0%;width:30%;height:100%",
      ],
      [
        "UART_Tx, caller &lt;root&gt;, 20.0% of self cycles",
        "UART_Tx (from &lt;root&gt;) · 20.0%",
        "left:80%;top:0%;width:20%;height:100%",
      ],
    ]);
  });

  it.each([
    { focus: 0, pressed: ["true", "false", "false"], tabIndex: ["0", "-1", "-1"] },
    { focus: 2, pressed: ["false", "false", "true"], tabIndex: ["-1", "-1", "0"] },
    // No focus tile (nothing selected and no tile): none pressed, the first in the tab order.
    { focus: -1, pressed: ["false", "false", "false"], tabIndex: ["0", "-1", "-1"] },
  ])("focus tile $focus: pressed state and the one tab stop", ({ focus, pressed, tabIndex }) => {
    const shown = buttons(render(focus));
    expect(shown.map((b) => b["aria-pressed"])).toEqual(pressed);
    expect(shown.map((b) => b.tabindex)).toEqual(tabIndex);
  });
});
