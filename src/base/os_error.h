#pragma once

#include <string>

namespace celqor {

// "{description} (os error {number})", e.g. "Broken pipe (os error 32)".
std::string os_error_text(int errnum);

// os_error_text(errno) for the calling thread's last error.
std::string last_os_error_text();

}  // namespace celqor
