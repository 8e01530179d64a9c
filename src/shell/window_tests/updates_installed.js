// The updates dialog of a program installed where the user may not write (see the setup): the
// check finds release 1.0.1; Download & Install fails at once with the updater's text, the
// operating system's error included, in the dialog's error line; nothing is installed and the
// button can be pressed again. The setup provides kProgram, the program file.
const updateAlerts = () => dialogAlerts("Remote Release Channel");

await click("More actions");
await click("Check for Updates...");
await click("Check for Updates");
check("update found", await waitFor(() => dialogText().includes("New version v1.0.1 is available!")), dialogText());

await click("Download & Install Update");
const refused = `Cannot install the update: ${kProgram} is not writable (Permission denied (os error 13))`;
check("refused with the OS error", await waitFor(() => updateAlerts().includes(refused)), updateAlerts());
check("not installed", !dialogText().includes("Update applied successfully."), dialogText());
check("can be tried again", button("Download & Install Update")?.disabled === false);
return { failures };
