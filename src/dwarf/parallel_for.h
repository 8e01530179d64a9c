#pragma once

#include <cstddef>
#include <functional>

namespace celqor {

// The processors this process may run on (its affinity mask), at least 1.
size_t usable_processors();

// Runs task(i) once for each i in [0, count) and answers when all have run. The calling thread
// takes tasks itself, helped by at most count - 1 threads of its own; all calls together never run
// more helper threads at once than usable_processors() - 1, so concurrent calls share the machine
// instead of oversubscribing it, and a call gets no helper (runs every task itself) when none is
// free or none can be started. The first exception a task throws is thrown again here, once every
// task that started has ended; tasks not yet started are then skipped.
void run_in_parallel(size_t count, const std::function<void(size_t)>& task);

}  // namespace celqor
