/*
 * Maps an item kind to the class that plays it; the check and the switch cover the same five
 * kinds.
 */
#include "items/ProjectItemFactory.h"

#include "items/FeedProjectItem.h"
#include "items/PictureProjectItem.h"
#include "items/SleepProjectItem.h"
#include "items/StaticTextProjectItem.h"
#include "items/TextFileProjectItem.h"

namespace ovalon {

bool IsCreatableItemType(long long kind) {
    return kind == itFeed || kind == itStaticText || kind == itTextFile || kind == itSleep ||
           kind == itPicture;
}

std::unique_ptr<TBaseProjectItem> CreateProjectItem(TItemHost* project, TProjectItemType kind,
                                                    const std::string& name) {
    switch (kind) {
    case itFeed:
        return std::make_unique<TFeedProjectItem>(project, kind, name);
    case itStaticText:
        return std::make_unique<TStaticTextProjectItem>(project, kind, name);
    case itTextFile:
        return std::make_unique<TTextFileProjectItem>(project, kind, name);
    case itSleep:
        return std::make_unique<TSleepProjectItem>(project, kind, name);
    case itPicture:
        return std::make_unique<TPictureProjectItem>(project, kind, name);
    case itFreeForm:
        break;   // no class: refused
    }
    // Reached for free form and for any value outside the enumerators, so callers get null rather
    // than an exception.
    return nullptr;
}

}   // namespace ovalon
