#include "base/os_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace celqor {

std::string os_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  const char* description = strerror_r(errnum, buf, sizeof buf);
  return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace celqor
