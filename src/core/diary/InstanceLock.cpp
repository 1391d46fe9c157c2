#include "core/diary/InstanceLock.h"

#include <QDir>

namespace pastimo {

InstanceLock::InstanceLock(const QString &folder)
    : lock_(QDir(folder).filePath(fileName()))
{
    // A live holder is never taken for stale, however long it has held the lock: only one whose
    // process is gone.
    lock_.setStaleLockTime(0);
    if (lock_.tryLock(0))
        state_ = State::Held;
    else if (lock_.error() == QLockFile::LockFailedError)
        state_ = State::HeldElsewhere;
    else
        state_ = State::Unknown;
}

} // namespace pastimo
