// The start-up sequence: splash, then the windows in their order, then the splash goes.
#pragma once

#include "core/foods/FoodTable.h"

#include <QThread>

#include <exception>
#include <memory>

namespace pastimo {
class Application;
class BackupSession;

// The food table read ahead, and its names put in order, on threads of their own from the
// program's first moment, while the application object and the windows are made. Made before
// the application object, on the thread that makes it.
class StartupReadAhead
{
public:
    StartupReadAhead();

private:
    // Qt takes the first thread that asks for it as the program's main thread: this one asks
    // before any other starts.
    QThread *mainThread_;
    FoodTable::ReadAhead foods_;
};

// Settles a change still pending in the table before the program ends; when its save is refused,
// shows why and asks whether to leave without it (dropped) or to stay (kept). Whether to end.
bool settleAtEnd(FoodTable &table);

// The copies of the data for this run, before anything reads the files; at the end of the run
// its finish() makes the automatic copy when it is due.
std::unique_ptr<BackupSession> startBackups();

// Makes the windows; gives the error that ended the start-up, or nothing.
std::exception_ptr startUp(Application &app);

} // namespace pastimo
