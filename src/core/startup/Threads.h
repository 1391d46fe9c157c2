// Work done ahead on threads of its own, behind the GUI thread.
#pragma once

namespace pastimo {

// Gives the calling thread, and the threads it starts from now on, the lowest priority: it
// then takes a processor only when the GUI thread does not want it.
void yieldToTheGuiThread();

} // namespace pastimo
