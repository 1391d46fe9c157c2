/*
 * Keeps a nesting count and at most one waiting error: invokeHandler() stores what a nested
 * handler throws, and rethrowNested() throws it again in the code that raised the event.
 */
#include "gui/platform/Handlers.h"

#include "arith/Errors.h"
#include "gui/platform/Dialogs.h"

#include <QString>
#include <exception>
#include <stdexcept>

namespace pastimo {

namespace {
int g_depth = 0;
std::exception_ptr g_pending;

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(messageOf(e));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

void invokeHandler(const std::function<void()> &handler)
{
    ++g_depth;
    std::exception_ptr error;
    try {
        handler();
    } catch (...) {
        error = std::current_exception();
    }
    --g_depth;
    if (!error)
        return;
    if (g_depth > 0) {
        // Nested in another handler: hand the error to the code that raised this event.
        if (!g_pending)
            g_pending = error;
        return;
    }
    // An error still waiting here was picked up by no rethrowNested(); it is dropped so that it
    // cannot surface in a later, unrelated handler.
    g_pending = nullptr;
    showErrorBox(errorText(error));
}

bool insideHandler()
{
    return g_depth > 0;
}

void rethrowNested()
{
    if (g_pending) {
        std::exception_ptr e = g_pending;
        // Cleared before the throw, so that the same error is not raised twice.
        g_pending = nullptr;
        std::rethrow_exception(e);
    }
}

ModalLoopScope::ModalLoopScope()
    : savedDepth_(g_depth)
{
    g_depth = 0;
}

ModalLoopScope::~ModalLoopScope()
{
    g_depth = savedDepth_;
}

} // namespace pastimo
