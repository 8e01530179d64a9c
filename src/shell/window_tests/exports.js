// One export per format through the export dialog in the real window: a snapshot and a timeline
// dropped onto the window, then each format the dialog lists. The files themselves are checked by
// exports.check.sh once the window has closed.
// The start-up port listing keeps the page busy for a moment; imports wait until it is done.
check("page idle", await waitFor(() => document.querySelector("input[data-picker=snapshot]")?.disabled === false, 30000));
dropFile("v5_random_histograms.bin", kSnapshotBytes);
check("snapshot loaded", await waitForStatus(/v5_random_histograms\.bin/, 10000), statusText());

// A timeline of loose 8-byte events (type, context, delta ticks, payload): two nested calls, an
// interrupt, a breach report and the outer return.
const event = (type, ctx, delta, payload) => {
  const bytes = new Uint8Array(8);
  const view = new DataView(bytes.buffer);
  bytes[0] = type;
  bytes[1] = ctx;
  view.setUint16(2, delta, true);
  view.setUint32(4, payload, true);
  return [...bytes];
};
const stream = new Uint8Array([
  ...event(1, 1, 10, 0x08000100),
  ...event(1, 1, 5, 0x08000200),
  ...event(2, 1, 20, 0x08000200),
  ...event(8, 1, 1, 5),
  ...event(9, 1, 3, 5),
  ...event(7, 1, 1, 0x08000200),
  ...event(2, 1, 7, 0x08000100),
]);
dropFile("run.stream", stream);
check("timeline loaded", await waitForStatus(/run\.stream/, 10000), statusText());

// The formats as the dialog lists them: each card's label and file extension. Each is exported as
// "win" and its extension.
await click("Export...");
const listing = await waitFor(() => document.querySelector("[role=dialog]"));
const formats = [...(listing?.querySelectorAll(".export-format") ?? [])].map((card) => [
  card.querySelector(".export-format-label").textContent,
  card.querySelector(".export-format-ext").textContent,
]);
check("formats listed", formats.length > 0);
await click("Cancel");
check("dialog closed after the listing", await waitFor(() => !document.querySelector("[role=dialog]"), 3000));
const name = "win";
for (const [label, extension] of formats) {
  await click("Export...");
  const dialog = await waitFor(() => document.querySelector("[role=dialog]"));
  const radio = [...dialog.querySelectorAll("input[type=radio]")].find((r) => r.closest("label").textContent.startsWith(label));
  check(`${label} available`, radio && !radio.disabled);
  radio?.click();
  const input = dialog.querySelector("#export-filename-input");
  setValue(input, name);
  await sleep(50);
  await click(`Export ${extension}`);
  const file = name + extension;
  const done = await waitForStatus(new RegExp(`^Exported (PROF-BIN v5 binary \\(\\d+ bytes with CRC-32 trailer\\) as )?${file.replace(/\./g, "\\.")}`), 15000);
  check(`exported ${file}`, done, statusText());
  check(`dialog closed after ${file}`, await waitFor(() => !document.querySelector("[role=dialog]"), 3000));
}
return { failures };
