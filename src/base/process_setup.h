#pragma once

#include <string>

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

// The path of the running program's file as the kernel knows it now; empty when it cannot be read.
// Taken at start-up, it names the file that an installed update replaces and that a restart runs.
// (Executing "/proc/self/exe" instead would run the image this process was started from, even after
// the file at that path was replaced.)
std::string running_program_path();

}  // namespace celqor
