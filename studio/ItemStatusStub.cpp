// Stand-ins that do nothing: see ItemStatusStub.h.
#include "studio/ItemStatusStub.h"

namespace ovalon {

void PlayItemStatusChanged(TBaseProjectItem*, TStepResult) {}

void ClearItemStatuses() {}

}   // namespace ovalon
