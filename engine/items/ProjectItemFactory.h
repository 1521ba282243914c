#pragma once
// Creates an item by its kind number, as the project loader and the studio's add-item command do.
#include <memory>
#include <string>

#include "items/BaseProjectItem.h"

namespace ovalon {

// True for the kinds that have a class: 0 feed, 1 static text, 2 text file, 4 sleep, 5 picture.
bool IsCreatableItemType(long long kind);

// The item of kind's class, constructed with (project, kind, name); null for a kind without a class
// ("Free form" and every number not listed above).
std::unique_ptr<TBaseProjectItem> CreateProjectItem(TItemHost* project, TProjectItemType kind,
                                                    const std::string& name);

}   // namespace ovalon
