#pragma once
// A pause in the sequence: shows nothing, reports ready once its delay has passed since its start
// and finished at the step after.
#include <cstdint>

#include "items/BaseProjectItem.h"

namespace ovalon {

class TSleepProjectItem : public TBaseProjectItem {
public:
    // Delay 1000 ms.
    TSleepProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name);

    // The base rows, then "Delay"; the "ItemRepeat" row is taken out again (it has no effect here).
    void LoadParameters(const TItemParameters& parameters) override;
    void GetParameters(TItemParameters& list) override;
    TStepResult Step(bool start) override;
    // Started on, counters reset; StartTime is set only by a start flag.
    void Start() override;
    void Stop() override;

    std::int64_t StartTime = 0;   // millisecond clock at the last start flag
    std::int32_t SignalCount = 0;   // ready results since the counters were reset
    std::int32_t ElapsedCount = 0;   // steps since then at which the delay had passed
    std::int32_t Delay = 1000;   // milliseconds
};

}   // namespace ovalon
