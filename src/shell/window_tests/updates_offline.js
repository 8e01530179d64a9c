// The updates dialog in the real window: the stored update mode is shown, and an offline bundle is
// checked through the back end: a signature by another key is refused with its reason, a missing
// installer with the file error.
const field = async (label) => {
  const control = await waitFor(
    () => [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.textContent.trim().startsWith(label))?.control,
  );
  check(`field ${label}`, control, document.querySelector('[role="dialog"]')?.textContent.slice(0, 300));
  return control;
};
const alertText = () => document.querySelector('[role="dialog"] [role="alert"]')?.textContent ?? "";

await click("More actions");
await click("Check for Updates...");
const dialog = await waitFor(() => document.querySelector('[role="dialog"]'));
check("dialog open", dialog !== null);
check("mode shown", await waitFor(() => /manual/i.test(dialog?.textContent ?? ""), 5000), dialog?.textContent.slice(0, 200));

const installer = await field("Installer Binary Path");
if (!installer) return { failures };
setValue(installer, kInstaller);
setValue(await field("Minisign Signature File"), kSignature);
await click("Verify Signature");
check(
  "other key refused",
  await waitFor(() => /^Minisign signature verification failed: /.test(alertText()), 10000),
  alertText(),
);

setValue(await field("Installer Binary Path"), kMissing);
await click("Verify Signature");
check(
  "missing installer reported",
  await waitFor(() => alertText().startsWith(`Failed to read installer file '${kMissing}'`), 10000),
  alertText(),
);
return { failures };
