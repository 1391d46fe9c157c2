// Runs event handlers: an escaping error becomes the error box, nested handlers pass theirs on.
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace pastimo {

// Runs a handler. The outermost handler shows an escaping error in the error box; a handler
// nested in another (a change event raised by text set from code) keeps its error so that
// fromCode() rethrows it in the outer handler. Exceptions never unwind through Qt's frames.
void invokeHandler(const std::function<void()> &handler);

// Whether a handler is running right now.
bool insideHandler();

// Runs code that may raise nested change events (setting a control's text, moving the cursor);
// rethrows the first error that a nested handler raised, as if it had propagated.
void rethrowNested();
template<class F>
decltype(auto) fromCode(F &&f)
{
    if constexpr (std::is_void_v<decltype(f())>) {
        std::forward<F>(f)();
        rethrowNested();
    } else {
        decltype(auto) r = std::forward<F>(f)();
        rethrowNested();
        return r;
    }
}

// Held while a modal window runs its own loop: handlers inside it are outermost again.
class ModalLoopScope
{
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope &) = delete;
    ModalLoopScope &operator=(const ModalLoopScope &) = delete;

private:
    int savedDepth_;
};

} // namespace pastimo
