#pragma once
// Runs a text kind's step procedure for ItemRepeat passes in a row: ready results are counted, each
// one below the count restarts the procedure, and only the ItemRepeat-th lets ready through.
#include <cstdint>
#include <functional>

#include "items/BaseProjectItem.h"

namespace ovalon {

// A kind's step procedure: takes the start flag, returns the step's result.
using TItemStepEvent = std::function<TStepResult(bool start)>;

class TProcessRepeater {
public:
    TProcessRepeater(TBaseProjectItem* item, TItemStepEvent proc);

    // One step. A set flag resets the count and starts the procedure; after a ready below the
    // count the procedure is restarted with the last start flag. Results pass unchanged once the
    // count has reached the item's ItemRepeat (read afresh at every call), and are reported as
    // running before. Failures of the procedure pass unchanged.
    TStepResult Execute(bool start);

    std::int32_t Count = 0;
    TItemStepEvent Proc;
    TBaseProjectItem* Item = nullptr;   // not owned; only its ItemRepeat is read
    bool StartValue = false;
    bool Repeating = false;
};

}   // namespace ovalon
