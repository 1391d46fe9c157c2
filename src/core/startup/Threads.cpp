#include "core/startup/Threads.h"

#include <sys/resource.h>
#include <unistd.h>

namespace pastimo {

void yieldToTheGuiThread()
{
    // The nice value belongs to each thread, and new threads inherit it. A failure only leaves
    // the priority as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

} // namespace pastimo
