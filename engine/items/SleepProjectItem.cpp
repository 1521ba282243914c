/*
 * Pauses the sequence for a number of milliseconds, using only the clock and two counters and
 * drawing nothing.
 */
#include "items/SleepProjectItem.h"

#include "items/ItemRows.h"
#include "platform/Clock.h"
#include "items/ItemHost.h"
#include "values/ValueTexts.h"

namespace ovalon {

TSleepProjectItem::TSleepProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name)
    : TBaseProjectItem(project, itemType, name) {}

void TSleepProjectItem::LoadParameters(const TItemParameters& parameters) {
    TBaseProjectItem::LoadParameters(parameters);
    if (const TItemParameter* row = parameters.Find(Name, "Delay")) Delay = TextToInt(row->Value);
}

void TSleepProjectItem::GetParameters(TItemParameters& list) {
    TBaseProjectItem::GetParameters(list);
    list.Add("Delay", IntToText(Delay), "Sleep", "Specify a delay to sleep the show", ptNumber, Name).Owner =
        Project;
    RemoveRow(list, Name, "ItemRepeat");
}

TStepResult TSleepProjectItem::Step(bool start) {
    if (!Started) Start();
    if (start) StartTime = MillisecondClock();
    // ElapsedCount rises at every step once the delay is over, so it is 1 only at the first such
    // step. That step reports ready; the next one finds SignalCount 1, resets both counters and
    // reports finished. With Delay 1000 and a start at 0, ready comes at the first step after 1000
    // ms.
    if (MillisecondClock() - StartTime > Delay) ++ElapsedCount;
    if (ElapsedCount == 1) {
        ++SignalCount;
        return srReadyForNext;
    }
    if (SignalCount == 1) {
        ElapsedCount = 0;
        SignalCount = 0;
        return srFinished;
    }
    return srRunning;
}

void TSleepProjectItem::Start() {
    Started = true;
    SignalCount = 0;
    ElapsedCount = 0;
}

void TSleepProjectItem::Stop() {
    Started = false;
}

}   // namespace ovalon
