// Opening a stream from Open > Timeline: the back end decodes it into its columnar answer, the
// page's worker (started from the page's own files under its policy) reads it and derives the
// timeline, and the view shows the stream's counters, its canvas and every span in the table.
await click("Open");
await click("Timeline (.stream / .stfr)");
const loaded = await waitForStatus(/^Loaded stream timeline\.stfr: /, 15000);
check("loaded", loaded === "Loaded stream timeline.stfr: 7 events (1 valid frames)", statusText());
check("canvas shown", await waitFor(() => document.querySelector(".tl-canvas"), 10000));
const subtitle = document.querySelector(".tl-panel .panel-subtitle")?.textContent ?? "";
check("counters", subtitle.startsWith("7 stream tokens decoded · Frames Valid: 1/1 · CRC Errors: 0"), subtitle);
const rows = [...document.querySelectorAll(".tl-table tbody tr")].map((tr) => {
  const cells = [...tr.querySelectorAll("td")].map((td) => td.textContent);
  return [cells[0], cells[1], cells[2], cells[6]].join(" | ");
});
const want = [
  "Task #1 | task | 0x08002001 | 1",
  "Interrupts (ISR) | isr | IRQ #7 | 0",
  "Task #1 | task | 0x08001001 | 0",
  "Task #1 | SLA breach marker | SLA BREACH: 0x08001001 | Not available",
];
check("spans", JSON.stringify(rows) === JSON.stringify(want), JSON.stringify(rows));
return { failures };
