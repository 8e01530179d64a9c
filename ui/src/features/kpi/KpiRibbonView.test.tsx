import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { record, snapshot } from "../../model/testing/records.ts";
import { KpiRibbonView } from "./KpiRibbonView.tsx";

describe("KpiRibbonView", () => {
  it("names its card grid capture-kpis, the element the toggle controls", () => {
    const html = renderToStaticMarkup(<KpiRibbonView dump={snapshot([record()])} unit="cycles" budgetBreaches={0} />);
    expect(html).toMatch(/<button[^>]*aria-controls="capture-kpis"[^>]*>Capture details<\/button>/);
    expect(html).toMatch(/<div id="capture-kpis" class="kpi-grid kpi-grid-compact">/);
  });
});
