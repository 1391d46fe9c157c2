// The start-up sequence: splash, then the windows in their order, then the splash goes.
#pragma once

#include <exception>

namespace pastimo {
class Application;

// Makes the windows; gives the error that ended the start-up, or nothing.
std::exception_ptr startUp(Application &app);

} // namespace pastimo
