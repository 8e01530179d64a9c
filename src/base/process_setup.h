#pragma once

namespace celqor {

// Process-wide settings every entry point applies first: SIGPIPE ignored (a peer that closes a
// socket gives EPIPE, never kills the process), and glibc's malloc set to back large allocations
// with transparent huge pages. Large captures, files and their JSON answers are dominated by
// first-touch page faults otherwise; glibc reads that setting only at start-up, so when it is
// missing the program re-executes itself once with it (argv as given). Never returns on a
// successful re-exec.
void setup_process(char** argv);

// Puts the allocator setting into this process's environment for a program it is about to execute;
// answers false when it was there already.
bool add_allocator_setting_to_environment();

}  // namespace celqor
