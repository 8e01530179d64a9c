// The updates dialog in the real window of the update test's program (updater on the loopback
// server of the setup, trusting the test build's key): offline bundles signed with that key verify,
// a changed one is refused; a check shows release 1.0.1 and its notes as plain text; a download
// whose bytes do not match the signature is refused; the next one shows its progress part-way and
// is installed; Restart Now then runs the installed program (which ends the run with the passing
// result line). The setup provides kNotes, kDate, kBundle, kBundleSig, kTampered and kTamperedSig.
const field = async (label) => {
  const control = await waitFor(
    () => [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.textContent.trim().startsWith(label))?.control,
  );
  check(`field ${label}`, control, dialogText().slice(0, 300));
  return control;
};
const offlineAlerts = () => dialogAlerts("Air-Gapped Offline Bundle Verification");
const updateAlerts = () => dialogAlerts("Remote Release Channel");
const waitForText = (text, ms = 10000) => waitFor(() => dialogText().includes(text), ms);
const verify = async (installer, signature) => {
  setValue(await field("Installer Binary Path"), installer);
  setValue(await field("Minisign Signature File"), signature);
  await click("Verify Signature");
};

await click("More actions");
await click("Check for Updates...");
check("dialog open", await waitFor(() => document.querySelector('[role="dialog"]')));

// Offline bundles.
await verify(kBundle, kBundleSig);
check("bundle verified", await waitForText("Signature verified: 3.10 MB installer payload is authentic."), dialogText());
await verify(kTampered, kTamperedSig);
const refused = "Minisign signature verification failed: The signature verification failed";
check("changed bundle refused", await waitFor(() => offlineAlerts().includes(refused)), offlineAlerts());
check("verified text cleared", !dialogText().includes("Signature verified:"));

// Check: the release and its notes, as text.
await click("Check for Updates");
check("update found", await waitForText("New version v1.0.1 is available!"), dialogText());
check("version and date shown", dialogText().includes(`Version v1.0.1 Available · ${kDate}`), dialogText());
const notes = document.querySelector('[role="dialog"] pre[aria-label="Release notes"]');
check("notes as plain text", notes?.textContent === kNotes && notes.childElementCount === 0, notes?.innerHTML);
check("no markup ran", window.__notesRan === undefined);

// First download: the bytes do not match the signature; nothing is installed.
await click("Download & Install Update");
check("changed download refused", await waitFor(() => updateAlerts().includes(refused)), updateAlerts());
check("not installed", !dialogText().includes("Update applied successfully."));

// Second download: progress part-way, then verified and installed.
await click("Download & Install Update");
const bar = await waitFor(() => {
  const found = document.querySelector('[role="dialog"] [role="progressbar"]');
  return found && dialogText().includes("Downloading payload... 1.0 / 3.0 MB") ? found : null;
});
check("progress part-way", bar?.getAttribute("aria-valuenow") === "33", [bar?.getAttribute("aria-valuenow"), dialogText()]);
check("busy label", button("Downloading & Verifying...")?.disabled === true);
check("error cleared", updateAlerts().length === 0, updateAlerts());
await signal("progress-seen.txt");
check("installed", await waitForText("Update applied successfully.", 30000), dialogText());
check("installed status", dialogText().includes("Update downloaded and verified. Restart to apply."), dialogText());
check("release panel gone", !dialogText().includes("Version v1.0.1 Available"));

// Restart: the process becomes the installed program, which prints the result line itself.
if (failures.length > 0) return { failures };
await click("Restart Now");
await sleep(10000);
check("restart replaced the process", false, updateAlerts());
return { failures };
