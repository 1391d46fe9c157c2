// Turns a window system that cannot be reached, which Qt ends with an abort, into one line on
// standard error that says what is missing, and exit code 1.
#pragma once

#include <QString>

namespace pastimo {

// Held while the application object is made. Qt's messages of that time are kept back: when
// the platform cannot start, only the line is printed and the process ends with exit code 1;
// otherwise they are passed on when the guard is released. A platform chosen by the user
// (QT_QPA_PLATFORM, -platform) that starts is left alone: the guard judges Qt's outcome only.
class GraphicalSessionGuard
{
public:
    // line: what to print when the platform cannot start; empty for noSessionLine().
    explicit GraphicalSessionGuard(const QString &line = {});
    ~GraphicalSessionGuard();
    GraphicalSessionGuard(const GraphicalSessionGuard &) = delete;
    GraphicalSessionGuard &operator=(const GraphicalSessionGuard &) = delete;

    // The application object is made: Qt's messages go their usual way again.
    void release();

    // The line for a missing graphical session, with the reason in parentheses.
    static QString noSessionLine(const QString &reason);

private:
    bool held_ = true;
};

} // namespace pastimo
