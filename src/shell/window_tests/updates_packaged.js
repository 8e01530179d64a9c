// The updates dialog of the update test's program installed by a package (see the setup): the
// check is refused at once with a text that sends the user to the package manager, and nothing is
// offered for download.
const updateAlerts = () => dialogAlerts("Remote Release Channel");

await click("More actions");
await click("Check for Updates...");
await click("Check for Updates");
const refused = "Celqor was installed by the system's package manager (package celqor); update it with apt";
check("refused for the package manager", await waitFor(() => updateAlerts().includes(refused)), updateAlerts());
check("no release offered", !dialogText().includes("Download & Install Update"), dialogText());
check("can be asked again", button("Check for Updates")?.disabled === false);
return { failures };
