#pragma once

#include <functional>

namespace celqor::shell {

// Runs `fn` on the main thread: at once when called there, otherwise from the main loop (GTK and
// the web engine are touched from the main thread only). Callable from any thread.
void on_main_thread(std::function<void()> fn);

}  // namespace celqor::shell
