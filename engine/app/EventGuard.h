#pragma once
// Exceptions never cross Qt's signal and event dispatch (Qt does not unwind through it). Every place where
// Qt calls this system's code (slots, timer and event handlers, lambdas connected to signals) runs that code
// through Guarded, which catches the failure there and shows it in the error box once the event being
// dispatched has returned, from the event loop itself: no modal box opens inside a handler.
#include <exception>
#include <type_traits>
#include <utility>

namespace ovalon {

// Shows the failure in the standard error box after the event being dispatched, queued to the
// application's event loop (at once when there is no application object).
void ShowErrorBoxAfterEvent(std::exception_ptr error);

// Runs code(); a failure is caught, reported after the event, and false given back (so that a handler can
// do what it does on failure, such as refusing a close).
template <class Code>
bool Guarded(Code&& code) noexcept {
    try {
        std::forward<Code>(code)();
        return true;
    } catch (const std::exception&) {
        ShowErrorBoxAfterEvent(std::current_exception());
        return false;
    }
}

// A slot for connect() and QTimer::singleShot: calls slot with the signal's arguments (as many of them as
// it takes) through Guarded.
template <class Slot>
auto GuardedSlot(Slot slot) {
    return [slot = std::move(slot)](auto&&... args) mutable
               -> std::enable_if_t<std::is_invocable_v<Slot&, decltype(args)...>> {
        Guarded([&] { slot(std::forward<decltype(args)>(args)...); });
    };
}

}   // namespace ovalon
