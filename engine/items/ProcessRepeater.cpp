/*
 * Wraps a step procedure so that one item pass is ItemRepeat passes of the procedure: with
 * ItemRepeat 2, the first ready becomes running and restarts the procedure with the saved start
 * flag, and the second ready passes.
 */
#include "items/ProcessRepeater.h"

#include <utility>

namespace ovalon {

TProcessRepeater::TProcessRepeater(TBaseProjectItem* item, TItemStepEvent proc)
    : Proc(std::move(proc)), Item(item) {}

TStepResult TProcessRepeater::Execute(bool start) {
    if (start) {
        Count = 0;
        StartValue = start;
        Repeating = false;
    }
    const bool flag = Repeating ? StartValue : start;
    const TStepResult result = Proc(flag);
    Repeating = false;
    if (result == srReadyForNext) {
        Repeating = true;
        ++Count;
    }
    if (std::int64_t{Count} <= std::int64_t{Item->ItemRepeat} - 1) return srRunning;
    Repeating = false;
    return result;
}

}   // namespace ovalon
