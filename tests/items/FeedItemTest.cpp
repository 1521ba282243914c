// The feed item against a real HTTP server on 127.0.0.1, stepped by hand like the player does, and
// under real players for the once-per-player download.
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/TestHttpServer.h"
#include "support/WaitFor.h"
#include "items/FeedProjectItem.h"
#include "items/ProjectItemFactory.h"
#include "player/Play.h"
#include "project/Project.h"
#include "values/Exception.h"

using namespace ovalon;
using ovalon::test::THttpResponse;
using ovalon::test::TTestHttpServer;
using ovalon::testing::WaitFor;

namespace {

// Runs the event loop until the item's download (if one is under way) has its outcome.
bool WaitForDocument(const TFeedProjectItem* item) {
    return WaitFor([item] { return !item->Download() || item->Download()->Finished(); });
}

std::string Rss(const std::vector<std::string>& titles) {
    std::string document = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>"
                           "<link>http://example.org/</link><description>d</description>";
    for (const auto& title : titles) document += "<item><title>" + title + "</title></item>";
    return document + "</channel></rss>";
}

// What a run of steps set out: the titles and the step (counted from 0) at which each appeared.
struct TRun {
    std::vector<std::string> Titles;
    std::vector<int> Steps;
    TStepResult Last = srRunning;
};

class FeedItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Project = std::make_unique<TProject>();
        Project->ScreenWidth = Project->ScreenHeight = Project->ScreenDepth = 0;
        Project->CurrentStep = 0.25;
        auto created = CreateProjectItem(Project.get(), itFeed, "News");
        Item = dynamic_cast<TFeedProjectItem*>(created.get());
        ASSERT_NE(Item, nullptr);
        Project->Items.Add(std::move(created));   // the project frees its items
        Item->Url = Server.Url("/feed");
    }

    void Serve(const std::vector<std::string>& titles) { Server.Serve("/feed", Rss(titles)); }

    // One step; when it begins the download (the item reports running meanwhile), waits for the document
    // and steps again, which starts the item.
    TStepResult StepStarting(bool start) {
        const TStepResult result = Item->Step(start);
        if (!Item->Download()) return result;
        EXPECT_EQ(result, srRunning);
        EXPECT_TRUE(WaitForDocument(Item));
        return Item->Step(false);
    }

    // Steps the item, with the start flag on the first step when asked, until a step returns `until`.
    // Steps spent waiting for the document are not counted.
    TRun StepUntil(TStepResult until, bool start = true, int limit = 5000) {
        TRun run;
        const auto newestOf = [this]() -> const TGLSpaceText* {
            const auto* objects = Item->Objects();
            return objects && !objects->empty() ? objects->back() : nullptr;
        };
        const TGLSpaceText* newest = newestOf();
        for (int step = 0; step < limit; ++step) {
            run.Last = step == 0 ? StepStarting(start) : Item->Step(false);
            const TGLSpaceText* back = newestOf();
            if (back && back != newest) {
                run.Titles.push_back(back->Text());
                run.Steps.push_back(step);
            }
            newest = back;
            if (run.Last == until) return run;
        }
        ADD_FAILURE() << "no result " << int(until) << " within " << limit << " steps";
        return run;
    }

    std::string StepFailure(bool start = true) {
        try {
            StepStarting(start);
        } catch (const Exception& e) {
            return e.what();
        }
        return "(no failure)";
    }

    std::string Row(const std::string& key) {
        TItemParameters list;
        Item->GetParameters(list);
        const TItemParameter* row = list.Find("News", key);
        return row ? row->Value : "(missing)";
    }

    TTestHttpServer Server;
    std::unique_ptr<TProject> Project;
    TFeedProjectItem* Item = nullptr;
};

}   // namespace

TEST_F(FeedItemTest, RowsFollowTheTextRowsAndLoadBack) {
    const struct {
        const char* Key;
        const char* Value;
        TParameterType Type;
        const char* Description;
    } rows[] = {
        {"Url", "", ptString, "Specify the Url of feed where the RSS 2.0 xml is placed"},
        {"Random", "0", ptBoolean, "Set if you would like to access to feeds randomly"},
        {"FeedCount", "20", ptNumber, "Set the number of feed what you want to show"},
    };
    Item->Url.clear();
    TItemParameters fresh;
    Item->GetParameters(fresh);
    ASSERT_GE(fresh.Count(), 4);
    for (int i = 0; i < 3; ++i) {
        const TItemParameter& row = fresh[fresh.Count() - 3 + i];
        EXPECT_EQ(row.Name, rows[i].Key);
        EXPECT_EQ(row.Value, rows[i].Value) << rows[i].Key;
        EXPECT_EQ(row.ParameterType, rows[i].Type) << rows[i].Key;
        EXPECT_EQ(row.Category, "Feed");
        EXPECT_EQ(row.Description, rows[i].Description);
        EXPECT_EQ(row.Section, "News");
    }
    EXPECT_EQ(fresh[fresh.Count() - 4].Name, "HorizontalAlign");   // the text item's rows come first

    TItemParameters load;
    load.Add("url", "http://example.org/rss", "", "", ptString, "NEWS");
    load.Add("Random", "257", "", "", ptBoolean, "News");   // low eight bits kept
    load.Add("FeedCount", "$10", "", "", ptNumber, "News");
    Item->LoadParameters(load);
    EXPECT_EQ(Item->Url, "http://example.org/rss");
    EXPECT_EQ(Item->Random, 1);
    EXPECT_EQ(Item->FeedCount, 16);

    TItemParameters partial;   // missing rows keep their values
    partial.Add("Random", "0", "", "", ptBoolean, "News");
    Item->LoadParameters(partial);
    EXPECT_EQ(Item->Url, "http://example.org/rss");
    EXPECT_EQ(Item->FeedCount, 16);

    TItemParameters bad;
    bad.Add("FeedCount", "many", "", "", ptNumber, "News");
    try {
        Item->LoadParameters(bad);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "'many' is not a valid integer value");
    }
}

TEST_F(FeedItemTest, OrderModeShowsEachEntryOnceAndLowersFeedCount) {
    Serve({"Alpha", "Beta", "Gamma"});
    const TRun pass = StepUntil(srReadyForNext);
    EXPECT_EQ(pass.Titles, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(Item->FeedCount, 3);
    EXPECT_EQ(Row("FeedCount"), "3");
    // The pass is over: the rest only lets the texts leave.
    const TRun rest = StepUntil(srFinished, false);
    EXPECT_TRUE(rest.Titles.empty());
    EXPECT_EQ(Server.RequestCount("/feed"), 1);
}

TEST_F(FeedItemTest, OrderModeWithMoreEntriesStopsAtFeedCount) {
    Serve({"1", "2", "3", "4", "5"});
    Item->FeedCount = 2;
    EXPECT_EQ(StepUntil(srReadyForNext).Titles, (std::vector<std::string>{"1", "2"}));
    // Every pass under the same download starts again with the first entry.
    EXPECT_EQ(StepUntil(srReadyForNext).Titles, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Item->FeedCount, 2);
    EXPECT_EQ(Server.RequestCount("/feed"), 1);
}

TEST_F(FeedItemTest, RandomModeDrawsFeedCountTitlesWithRepeats) {
    Serve({"Heads", "Tails"});
    Item->Random = 1;
    Item->FeedCount = 7;
    const TRun pass = StepUntil(srReadyForNext);
    ASSERT_EQ(pass.Titles.size(), 7u);
    for (const auto& title : pass.Titles) EXPECT_TRUE(title == "Heads" || title == "Tails") << title;
    EXPECT_EQ(Item->FeedCount, 7);   // not lowered in random mode
}

TEST_F(FeedItemTest, FeedCountOfZeroOrBelowShowsOneTitlePerPass) {
    Serve({"Alpha", "Beta", "Gamma"});
    for (const int count : {0, -5, INT32_MIN}) {
        for (const std::uint8_t random : {0, 1}) {
            Item->Stop();
            Item->FeedCount = count;
            Item->Random = random;
            EXPECT_EQ(StepUntil(srReadyForNext).Titles.size(), 1u) << count << " random " << int(random);
        }
    }
}

TEST_F(FeedItemTest, EmptyTitleSetsNothingOutAndCostsOneStep) {
    Serve({"Alpha", "Beta", "Gamma"});
    const TRun full = StepUntil(srReadyForNext);
    Item->Stop();
    Serve({"Alpha", "", "Gamma"});
    Item->FeedCount = 20;
    const TRun gap = StepUntil(srReadyForNext);
    ASSERT_EQ(gap.Titles, (std::vector<std::string>{"Alpha", "Gamma"}));
    // Gamma follows one step after the step at which Beta came in the full feed: the empty entry
    // took exactly that one step.
    EXPECT_EQ(gap.Steps[1], full.Steps[1] + 1);
}

TEST_F(FeedItemTest, FeedWithoutEntriesFailsAtTheFirstStepInBothModes) {
    Serve({});
    for (const std::uint8_t random : {0, 1}) {
        Item->Stop();
        Item->Random = random;
        EXPECT_EQ(StepFailure(), "List index out of bounds (0)") << int(random);
        EXPECT_TRUE(Item->Started);   // the download itself succeeded
    }
}

TEST_F(FeedItemTest, FailedDownloadOrParseLeavesTheItemUnstartedAndRetries) {
    Server.Serve("/html", "<html><body>Not a feed</body></html>", "text/html");
    Server.Serve("/nodescription", "<rss><channel><title>t</title><link>l</link></channel></rss>");
    THttpResponse moved;
    moved.Status = 301;
    moved.Reason = "Moved Permanently";
    moved.Headers.emplace_back("Location", Server.Url("/html"));
    Server.Route("/moved", moved);
    THttpResponse silent;
    silent.Silent = true;
    Server.Route("/silent", silent);
    Item->HTTP->Options().TotalTimeout = std::chrono::milliseconds(300);

    const struct {
        std::string Url;
        std::string Message;   // the message begins with this
    } cases[] = {
        {Server.Url("/missing"), "HTTP/1.1 404 Not Found"},
        {Server.Url("/moved"), "HTTP/1.1 301 Moved Permanently"},
        {Server.Url("/html"), "unkown format: html"},
        {Server.Url("/nodescription"), "Required Field Missing. Field: description"},
        {Server.Url("/silent"), "HTTP request failed: Operation timed out"},
        {"", "HTTP request failed: "},
        {"file:///etc/hostname", "HTTP request failed: only http:// addresses can be fetched"},
    };
    for (const auto& c : cases) {
        Item->Url = c.Url;
        const std::string message = StepFailure();
        EXPECT_EQ(message.rfind(c.Message, 0), 0u) << c.Url << ": " << message;
        EXPECT_FALSE(Item->Started) << c.Url;
    }
    // Not started, so the next step downloads again.
    Item->Url = Server.Url("/missing");
    StepFailure(false);
    EXPECT_EQ(Server.RequestCount("/missing"), 2);
    EXPECT_EQ(Server.RequestCount("/html"), 1);   // the redirect was not followed
}

TEST_F(FeedItemTest, ItemRepeatRunsPassesBackToBack) {
    Serve({"Alpha", "Beta"});
    Item->ItemRepeat = 2;
    EXPECT_EQ(StepUntil(srReadyForNext).Titles, (std::vector<std::string>{"Alpha", "Beta", "Alpha", "Beta"}));
    EXPECT_EQ(Server.RequestCount("/feed"), 1);
}

TEST_F(FeedItemTest, FeedIsFetchedOncePerPlayerAndAgainUnderANewOne) {
    Serve({"Alpha", "Beta"});
    QWidget host;
    const auto playSome = [&] {
        auto player = std::make_unique<TPlay>(
            Project.get(), &host, nullptr,
            std::make_unique<TFakeDisplayModes>(std::vector<TDisplayMode>{{1280, 1024, 32}}));
        int titles = 0;   // texts set out, over every pass
        const TGLSpaceText* newest = nullptr;
        player->OnItemStatus = [&](TBaseProjectItem*, TStepResult) {
            const auto* objects = Item->Objects();
            const TGLSpaceText* back = objects && !objects->empty() ? objects->back() : nullptr;
            titles += back && back != newest;
            newest = back;
        };
        // Long enough for several passes of this, the only item.
        for (int tick = 0; tick < 150; ++tick) {
            player->SyncTimerProgress(player->SyncTimer(), 0.1, tick * 0.1);
            if (tick == 0) {
                EXPECT_TRUE(WaitForDocument(Item));
            }
        }
        EXPECT_TRUE(Item->Started);
        EXPECT_GE(titles, 6);   // three passes at least
    };   // freeing the player stops the item
    playSome();
    EXPECT_FALSE(Item->Started);
    EXPECT_EQ(Server.RequestCount("/feed"), 1);

    Serve({"Gamma"});
    playSome();
    EXPECT_EQ(Server.RequestCount("/feed"), 2);
    ASSERT_NE(Item->RSS, nullptr);
    ASSERT_EQ(Item->RSS->Items().size(), 1u);
    EXPECT_EQ(Item->RSS->Items()[0].Title, "Gamma");
}

TEST_F(FeedItemTest, PlayerReportsAFailedDownloadWithTheItemsName) {
    Item->Url = Server.Url("/missing");
    QWidget host;
    TPlay player(Project.get(), &host, nullptr,
                 std::make_unique<TFakeDisplayModes>(std::vector<TDisplayMode>{{1280, 1024, 32}}));
    try {
        player.SyncTimerProgress(player.SyncTimer(), 0.1, 0.1);   // begins the download
        ASSERT_TRUE(WaitForDocument(Item));
        player.SyncTimerProgress(player.SyncTimer(), 0.1, 0.2);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot be played. Error occured when News is played. HTTP/1.1 404 Not Found");
    }
}
