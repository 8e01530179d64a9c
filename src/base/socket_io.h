#pragma once

#include <sys/socket.h>

#include <chrono>
#include <string_view>

#include "base/result.h"

namespace celqor {

// Connects the non-blocking socket `fd` to `address`, waiting at most `timeout`. Answers the OS
// error text of a refusal or failure, and `timeout_text` when the time runs out. The socket stays
// non-blocking.
Status connect_with_timeout(int fd, const sockaddr* address, socklen_t length,
                            std::chrono::milliseconds timeout, std::string_view timeout_text);

}  // namespace celqor
