#include "platform/EndRequest.h"

#include <atomic>

namespace ovalon {

namespace {

std::atomic<bool> Requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);   // so that a signal handler may set it

}   // namespace

void RequestEnd() noexcept {
    Requested.store(true);
}

bool EndRequested() noexcept {
    return Requested.load();
}

void ClearEndRequest() noexcept {
    Requested.store(false);
}

}   // namespace ovalon
