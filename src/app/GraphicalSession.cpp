/*
 * Stands in for Qt's message handler while a guard is held. Messages logged in that time, from
 * whatever thread, are stored in one shared state behind a mutex. A fatal message prints one line
 * and ends the process with exit code 1, while a release puts the former handler back and replays
 * what was stored, in order. The state belongs to the process and not to the guard object, so a
 * second guard must not be made before the first is released.
 */
#include "GraphicalSession.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace pastimo {

namespace {

struct HeldMessage
{
    // The strings are copies: the pointers in a QMessageLogContext need not outlive the handler
    // call.
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// The guard's state: one guard at a time, used from every thread that logs meanwhile.
struct Holding
{
    std::mutex mutex;
    QtMessageHandler previous = nullptr;
    QString failureLine;
    std::vector<HeldMessage> messages;
};

// A Qt message handler is a plain function with no user data, so its state has to be reachable
// from a function.
Holding &holding()
{
    static Holding state;
    return state;
}

// Called with the state's mutex held, so it must not log: the handler would wait for the same
// mutex.
QString reasonFor(const std::vector<HeldMessage> &held, const QString &fatal)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostate");
    // Qt's first word on it is the most precise ("could not connect to display :5").
    for (const HeldMessage &m : held) {
        if (m.type != QtDebugMsg && m.type != QtInfoMsg)
            return m.text.trimmed();
    }
    return fatal.section(u'\n', 0, 0).trimmed();
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    Holding &state = holding();
    std::unique_lock lock(state.mutex);
    if (type == QtFatalMsg) {
        // Qt ends the process with an abort after this: end it first, with the line.
        const QString line =
            state.failureLine.isEmpty()
                ? GraphicalSessionGuard::noSessionLine(reasonFor(state.messages, text))
                : state.failureLine;
        std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, so nothing tears down the half-made
        // application object.
        std::_Exit(1);
    }
    state.messages.push_back({type, QByteArray(context.file), context.line,
                              QByteArray(context.function), QByteArray(context.category), text});
}

} // namespace

GraphicalSessionGuard::GraphicalSessionGuard(const QString &line)
{
    Holding &state = holding();
    const std::lock_guard lock(state.mutex);
    state.failureLine = line;
    state.messages.clear();
    state.previous = qInstallMessageHandler(holdMessage);
}

GraphicalSessionGuard::~GraphicalSessionGuard()
{
    release();
}

void GraphicalSessionGuard::release()
{
    // Makes a second call do nothing: the destructor calls this again after an explicit release.
    if (!held_)
        return;
    held_ = false;
    Holding &state = holding();
    std::vector<HeldMessage> messages;
    QtMessageHandler previous;
    {
        const std::lock_guard lock(state.mutex);
        qInstallMessageHandler(state.previous);
        previous = state.previous;
        messages.swap(state.messages);
    }
    // Replayed outside the lock, so a slow handler does not keep other threads waiting on the
    // mutex.
    for (const HeldMessage &m : messages) {
        // A null QByteArray stands for a null pointer in the original context, and is handed back
        // as one.
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        previous(m.type, context, m.text);
    }
}

QString GraphicalSessionGuard::noSessionLine(const QString &reason)
{
    return QStringLiteral("Orvi Pastimo ha bisogno di una sessione grafica e qui non ne trova: "
                          "avvialo dal desktop o, su una macchina senza schermo, anteponi al "
                          "comando xvfb-run -a (%1).")
        .arg(reason);
}

} // namespace pastimo
