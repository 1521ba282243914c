#pragma once
// Row helpers for kinds that take a base row out of their list again.
#include <string>

#include "params/ItemParameters.h"

namespace ovalon {

// Deletes the last row of the list with this section and key (the one the item itself appended;
// rows of an earlier item that shares the name stay). Sections and keys match as Find does.
inline void RemoveRow(TItemParameters& list, const std::string& section, const std::string& name) {
    for (int i = list.Count() - 1; i >= 0; --i)
        if (SameTextAZ(list[i].Section, section) && SameTextAZ(list[i].Name, name)) {
            list.Delete(i);
            return;
        }
}

}   // namespace ovalon
