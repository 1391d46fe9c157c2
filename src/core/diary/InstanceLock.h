// The lock by which copies of the program working on the same folder find each other.
#pragma once

#include <QLockFile>
#include <QString>

namespace pastimo {

class InstanceLock
{
public:
    enum class State {
        Held,          // this copy holds it: no other copy works on the folder
        HeldElsewhere, // another running copy holds it
        Unknown        // the lock could not be made (a folder that cannot be written)
    };

    // Tries the lock beside the files of the folder at once, without waiting. A lock left by
    // a copy that ended without letting it go is taken over.
    explicit InstanceLock(const QString &folder);
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    State state() const { return state_; }
    // The lock file's name, in the folder.
    static QString fileName() { return QStringLiteral(".pastimo.lock"); }

private:
    QLockFile lock_;
    State state_ = State::Unknown;
};

} // namespace pastimo
