#include "items/ProjectItemFactory.h"

// The kinds are written in their own files; each joins the factory once its header is in the tree.
#if __has_include("items/FeedProjectItem.h")
#include "items/FeedProjectItem.h"
#define OVALON_HAS_FEED_ITEM 1
#endif
#if __has_include("items/StaticTextProjectItem.h")
#include "items/StaticTextProjectItem.h"
#define OVALON_HAS_STATIC_TEXT_ITEM 1
#endif
#if __has_include("items/TextFileProjectItem.h")
#include "items/TextFileProjectItem.h"
#define OVALON_HAS_TEXT_FILE_ITEM 1
#endif
#if __has_include("items/SleepProjectItem.h")
#include "items/SleepProjectItem.h"
#define OVALON_HAS_SLEEP_ITEM 1
#endif
#if __has_include("items/PictureProjectItem.h")
#include "items/PictureProjectItem.h"
#define OVALON_HAS_PICTURE_ITEM 1
#endif

namespace ovalon {

bool IsCreatableItemType(long long kind) {
    return kind == itFeed || kind == itStaticText || kind == itTextFile || kind == itSleep || kind == itPicture;
}

std::unique_ptr<TBaseProjectItem> CreateProjectItem(TProject* project, TProjectItemType kind,
                                                    const std::string& name) {
    switch (kind) {
#ifdef OVALON_HAS_FEED_ITEM
    case itFeed: return std::make_unique<TFeedProjectItem>(project, kind, name);
#endif
#ifdef OVALON_HAS_STATIC_TEXT_ITEM
    case itStaticText: return std::make_unique<TStaticTextProjectItem>(project, kind, name);
#endif
#ifdef OVALON_HAS_TEXT_FILE_ITEM
    case itTextFile: return std::make_unique<TTextFileProjectItem>(project, kind, name);
#endif
#ifdef OVALON_HAS_SLEEP_ITEM
    case itSleep: return std::make_unique<TSleepProjectItem>(project, kind, name);
#endif
#ifdef OVALON_HAS_PICTURE_ITEM
    case itPicture: return std::make_unique<TPictureProjectItem>(project, kind, name);
#endif
    default: return nullptr;
    }
}

} // namespace ovalon
