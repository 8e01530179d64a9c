// celqor: the desktop application.

#include <malloc.h>

#include "base/process_setup.h"
#include "shell/shell_app.h"

namespace {
// Buffers of this size and more (request bodies, answers, decoded columns: megabytes for a large
// dump) are mapped for themselves and unmapped when freed. glibc's default raises this threshold
// after the first such free, and from then on keeps freed buffers in its arenas, a worker thread's
// arena for good: a large load would stay resident for the life of the program.
constexpr int kOwnMappingBytes = 1 << 20;
}  // namespace

int main(int argc, char** argv) {
  celqor::setup_process(argv);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  return celqor::shell::run(argc, argv);
}
