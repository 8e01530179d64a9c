// The update policy in the real window: a stored channel and a last check time beyond 2^53 are
// shown, survive a check (which reads the policy again), and a mode card writes them back exactly
// (updates_policy.check.sh reads the file afterwards).
const channelPanel = () =>
  [...document.querySelectorAll('[role="dialog"] section')].find((s) => s.textContent.includes("Remote Release Channel"));
const outcome = () => channelPanel()?.querySelector('[aria-live="polite"]')?.textContent ?? "";
const modeCard = (title) =>
  [...document.querySelectorAll('[role="dialog"] button[aria-pressed]')].find((b) => b.textContent.startsWith(title));

await click("More actions");
await click("Check for Updates...");
check("stored channel shown", await waitFor(() => dialogText().includes("Channel: beta-ring"), 5000), dialogText().slice(0, 400));
check("stored mode shown", modeCard("Manual (Default)")?.getAttribute("aria-pressed") === "true");

// The bridge reads the value with all its digits.
const read = await window.__CELQOR__.invoke("updates_get_policy", {}, { exactIntegers: true });
check("exact read", read.last_check_epoch === 18446744073709551615n, String(read.last_check_epoch));

// A check reads the policy again; it then fails on the unreachable endpoint, not on the policy.
await click("Check for Updates");
check("check ended", await waitFor(() => button("Check for Updates") && outcome() !== "", 40000), outcome());
check("policy accepted by the check", !outcome().includes("Unexpected answer"), outcome());
check("channel kept after the check", dialogText().includes("Channel: beta-ring"), dialogText().slice(0, 400));

const off = modeCard("Disabled (Off)");
check("off card", off);
if (off) await userClick(off);
check("mode stored", await waitFor(() => modeCard("Disabled (Off)")?.getAttribute("aria-pressed") === "true", 5000));
// The store runs after the press; the file is checked once the back end reads the new mode.
let after = null;
for (let i = 0; i < 50 && after?.mode !== "off"; ++i) {
  if (i > 0) await sleep(100);
  after = await window.__CELQOR__.invoke("updates_get_policy", {}, { exactIntegers: true });
}
check("written back exactly", after?.mode === "off" && after.last_check_epoch === 18446744073709551615n, {
  mode: after?.mode,
  last: String(after?.last_check_epoch),
});
check("no error after the mode change", !outcome().includes("Unexpected answer"), outcome());
return { failures };
