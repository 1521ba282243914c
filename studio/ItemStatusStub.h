#pragma once
// Stand-ins for the item list's Status column handlers of the main window until the item list commands
// are in: the preview commands call PlayItemStatusChanged and ClearItemStatuses by name, and a main
// window that has them as members takes those. Delete this file and ItemStatusStub.cpp with them.
#include "items/BaseProjectItem.h"

namespace ovalon {

void PlayItemStatusChanged(TBaseProjectItem* item, TStepResult status);
void ClearItemStatuses();

}   // namespace ovalon
