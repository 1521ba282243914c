/*
 * Shows the titles of a downloaded feed as moving texts, handing them one at a time to the text
 * item's Step. Step goes through the repeater to StepFeed, which begins the download and keeps
 * reporting running until it has finished, then calls Start to parse it. FDownload and
 * FStartPending carry the download and any start flag that came meanwhile across those steps.
 * After that, FeedIndex and NextFeed decide at which step the next title is handed over.
 */
#include "items/FeedProjectItem.h"

#include <chrono>

#include "items/ItemHost.h"

#include "values/Exception.h"
#include "values/ValueTexts.h"

namespace ovalon {

TFeedProjectItem::TFeedProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name)
    : TTextProjectItem(project, itemType, name), HTTP(std::make_unique<THttpClient>()) {
    // The repeater calls StepFeed with the start flag and reads this item's ItemRepeat at every
    // call.
    Repeater = std::make_unique<TProcessRepeater>(this, [this](bool start) { return StepFeed(start); });
}

TFeedProjectItem::~TFeedProjectItem() = default;

void TFeedProjectItem::LoadParameters(const TItemParameters& parameters) {
    TTextProjectItem::LoadParameters(parameters);
    if (const TItemParameter* row = parameters.Find(Name, "Url")) Url = row->Value;
    if (const TItemParameter* row = parameters.Find(Name, "Random")) Random = TextToBoolean(row->Value);
    if (const TItemParameter* row = parameters.Find(Name, "FeedCount")) FeedCount = TextToInt(row->Value);
}

void TFeedProjectItem::GetParameters(TItemParameters& list) {
    TTextProjectItem::GetParameters(list);
    list.Add("Url", Url, "Feed", "Specify the Url of feed where the RSS 2.0 xml is placed", ptString, Name)
        .Owner = Project;
    list.Add("Random", BooleanToText(Random), "Feed", "Set if you would like to access to feeds randomly",
             ptBoolean, Name)
        .Owner = Project;
    list.Add("FeedCount", IntToText(FeedCount), "Feed", "Set the number of feed what you want to show",
             ptNumber, Name)
        .Owner = Project;
}

TStepResult TFeedProjectItem::Step(bool start) {
    return Repeater->Execute(start);
}

void TFeedProjectItem::Start() {
    // Takes over a download begun by StepFeed, so that Stop or a later Start cannot reuse it; when
    // Start is called directly, it begins its own.
    std::unique_ptr<THttpRequest> download = std::move(FDownload);
    FStartPending = false;
    RSS.reset();
    RSS = std::make_unique<TFeedReader>(HTTP.get());
    if (!download) download = HTTP->Begin(Url);
    RSS->LoadFromString(download->TakeBody());
    FeedIndex = 0;
    const auto entries = static_cast<std::int64_t>(RSS->Items().size());
    if (Random == 0) {
        // In order mode FeedIndex is the entry index, so FeedCount is capped at the entry count:
        // 20 wanted from a 12-entry feed gives 12 per pass.
        if (entries < FeedCount) FeedCount = static_cast<std::int32_t>(entries);
    } else {
        // Random mode draws a valid index for each title, so FeedCount is left as set; the
        // generator is seeded from the clock at every start.
        FGenerator.seed(static_cast<std::mt19937::result_type>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    Started = true;
    NextFeed = false;
    TTextProjectItem::Start();
}

void TFeedProjectItem::Stop() {
    FDownload.reset();
    FStartPending = false;
    TTextProjectItem::Stop();
}

TStepResult TFeedProjectItem::StepFeed(bool start) {
    if (!Started) {
        if (!FDownload) FDownload = HTTP->Begin(Url);
        FStartPending = FStartPending || start;
        if (!FDownload->Finished()) return srRunning;
        // Read before Start, which clears FStartPending: a start flag that arrived during the
        // download still begins the pass at this step.
        start = FStartPending;
        Start();
    }
    if (start) {
        FeedIndex = 0;
        NextFeed = true;
    }
    std::string text;
    if (NextFeed) {
        const auto& items = RSS->Items();
        std::int64_t index = FeedIndex;
        // An empty feed in random mode gives index 0, which the bounds check below turns into the
        // index error.
        if (Random != 0)
            index = items.empty() ? 0
                                  : std::uniform_int_distribution<std::int64_t>(
                                        0, static_cast<std::int64_t>(items.size()) - 1)(FGenerator);
        if (index < 0 || index >= static_cast<std::int64_t>(items.size())) ThrowListIndexError(index);
        text = items[static_cast<size_t>(index)].Title;
    }
    NextFeed = false;
    const TStepResult result = TTextProjectItem::Step(text);
    if (result == srReadyForNext) {
        ++FeedIndex;
        NextFeed = true;
    }
    // Widened: a FeedCount of the lowest 32-bit value must not overflow.
    if (static_cast<std::int64_t>(FeedIndex) <= static_cast<std::int64_t>(FeedCount) - 1) return srRunning;
    // With FeedCount 3, the third ready makes FeedIndex 3, above 2, so that ready is the first
    // result passed on; every step before it reports running.
    NextFeed = false;
    return result;
}

}   // namespace ovalon
