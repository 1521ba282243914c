#pragma once
// The feed item: the entry titles of an RSS, RDF or Atom feed as moving texts. The feed is fetched
// with one HTTP GET, begun at the item's first step under a player; every later pass reuses that
// download. The GET runs in the background: until the document is there the item's steps report
// running and set out nothing, so the show goes on handling input, and the item starts (parse,
// FeedCount, text list) at the step that finds the document. Each pass sets out FeedCount titles (in feed
// order, or drawn at random), each as soon as the previous one has fully entered the marquee.
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "feed/FeedReader.h"
#include "feed/HttpClient.h"
#include "items/ProcessRepeater.h"
#include "items/TextProjectItem.h"

namespace ovalon {

class TFeedProjectItem : public TTextProjectItem {
public:
    // FeedCount 20, Url empty, order mode; owns its HTTP client and its repeater.
    TFeedProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name);
    ~TFeedProjectItem() override;

    // The text item's rows, then "Url", "Random", "FeedCount" (a missing row keeps the value).
    void LoadParameters(const TItemParameters& parameters) override;
    void GetParameters(TItemParameters& list) override;
    // Runs StepFeed through the repeater.
    TStepResult Step(bool start) override;
    using TTextProjectItem::Step;
    // Fetches (waiting for a download begun by a step, or for one of its own) and parses the feed (a
    // failure leaves the item not started), lowers FeedCount to the number of entries in order mode or
    // seeds the generator in random mode, then the text item's Start.
    void Start() override;
    // Abandons a download under way, then the text item's Stop.
    void Stop() override;

    // The repeater's procedure: begins the download when the item is not started and reports running
    // while it lasts (one download, however many steps it takes; a start flag received meanwhile is kept
    // for the step that starts the item), starts the item when the document is there, sets out the next
    // title whenever the previous one is in, and reports running until the pass's last title is in.
    // Throws "List index out of bounds (%d)" for an entry index outside the feed.
    TStepResult StepFeed(bool start);
    // The download begun by a step that the item waits for, if any (finished or not).
    const THttpRequest* Download() const { return FDownload.get(); }

    // The HTTP client (its time-outs and size cap are settings) and the reader of the last start.
    std::unique_ptr<THttpClient> HTTP;
    std::unique_ptr<TFeedReader> RSS;
    std::int32_t FeedIndex = 0;   // titles set out in this pass; in order mode also the next entry
    bool NextFeed = false;   // a title is to be set out at the next step
    std::string Url;
    std::uint8_t Random = 0;   // non-zero: titles drawn at random
    std::int32_t FeedCount = 20;   // titles per pass

private:
    std::mt19937 FGenerator;
    std::unique_ptr<THttpRequest> FDownload;   // the download the item waits for, if any
    bool FStartPending = false;   // a start flag came while it waited
};

}   // namespace ovalon
