// The repeater against a scripted step procedure, and the static text item playing through it.
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "items/ProcessRepeater.h"
#include "items/StaticTextProjectItem.h"
#include "project/Project.h"
#include "values/Exception.h"

namespace ovalon {
namespace {

// Bare item for the repeater tests: its own Step always reports running and is never driven here,
// since the repeater is given a Script procedure instead; the tests only set its ItemRepeat.
class ScriptedItem : public TBaseProjectItem {
public:
    ScriptedItem() : TBaseProjectItem(nullptr, itStaticText, "Scripted") {}
    TStepResult Step(bool) override { return srRunning; }
    void Start() override {}
    void Stop() override {}
};

// A procedure that returns the queued results and records the flags it was given.
struct Script {
    // Consumed front first, one per procedure call; RunRows queues exactly one before each
    // Execute, so each row's R is what that call's procedure returns.
    std::deque<TStepResult> Results;
    std::vector<bool> Flags;
    // When set, the procedure still records its flag, then throws before taking any queued result.
    bool Throw = false;
    TItemStepEvent Proc() {
        return [this](bool start) {
            Flags.push_back(start);
            if (Throw) throw Exception("broken");
            const TStepResult r = Results.front();
            Results.pop_front();
            return r;
        };
    }
};

// One Execute call: Start is passed to Execute, R is queued for the procedure, ProcFlag is the
// start flag the procedure must have received, Count and Repeating are the repeater's state
// afterwards, Returned is Execute's result.
struct Row {
    bool Start;
    TStepResult R;
    bool ProcFlag;
    int Count;
    bool Repeating;
    TStepResult Returned;
};

// ProcFlag is checked against Flags.back(), the flag of the latest procedure call, so a row whose
// call never reached the procedure would be checked against an older flag.
void RunRows(TProcessRepeater& repeater, Script& script, const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        const Row& row = rows[i];
        script.Results.push_back(row.R);
        const TStepResult returned = repeater.Execute(row.Start);
        EXPECT_EQ(script.Flags.back(), row.ProcFlag);
        EXPECT_EQ(repeater.Count, row.Count);
        EXPECT_EQ(repeater.Repeating, row.Repeating);
        EXPECT_EQ(returned, row.Returned);
    }
}

// With ItemRepeat 3, each ready below the count raises Count, sets Repeating and is reported as
// running; the next call then passes start true to the procedure although Execute got false. At
// Count 3 ready passes unchanged, and further readies keep raising Count (4, 5) without
// restarting.
TEST(ProcessRepeater, ThreeRepeatsRestartThenPass) {
    ScriptedItem item;
    item.ItemRepeat = 3;
    Script script;
    TProcessRepeater repeater(&item, script.Proc());
    RunRows(repeater, script,
            {
                {true, srRunning, true, 0, false, srRunning},
                {false, srRunning, false, 0, false, srRunning},
                {false, srReadyForNext, false, 1, true, srRunning},
                {false, srRunning, true, 1, false, srRunning},   // second copy
                {false, srReadyForNext, false, 2, true, srRunning},
                {false, srRunning, true, 2, false, srRunning},   // third copy
                {false, srReadyForNext, false, 3, false, srReadyForNext},
                {false, srReadyForNext, false, 4, false, srReadyForNext},
                {false, srReadyForNext, false, 5, false, srReadyForNext},
                {false, srRunning, false, 5, false, srRunning},
                {false, srFinished, false, 5, false, srFinished},
            });
}

// ItemRepeat is compared with Count at each call: Count keeps its value across changes, so after
// raising the repeat to 3 at Count 1, the ready at Count 2 restarts and the one at Count 3 passes.
TEST(ProcessRepeater, ItemRepeatIsReadAtEveryCall) {
    ScriptedItem item;
    Script script;
    TProcessRepeater repeater(&item, script.Proc());
    // One repeat: the first ready passes at once. Raised afterwards: further readies restart.
    RunRows(repeater, script,
            {
                {true, srRunning, true, 0, false, srRunning},
                {false, srReadyForNext, false, 1, false, srReadyForNext},
            });
    item.ItemRepeat = 3;
    RunRows(repeater, script,
            {
                {false, srReadyForNext, false, 2, true, srRunning},
                {false, srRunning, true, 2, false, srRunning},
                {false, srReadyForNext, false, 3, false, srReadyForNext},
            });
    // Lowered to the count: results pass unchanged from the next call on, finished included.
    item.ItemRepeat = 5;
    // Raising to 5 at Count 3 makes this ready restart; lowering to 4 before the next call still
    // sends start true to the procedure, because Repeating was already set.
    RunRows(repeater, script, {{false, srReadyForNext, false, 4, true, srRunning}});
    item.ItemRepeat = 4;
    RunRows(repeater, script,
            {
                {false, srRunning, true, 4, false, srRunning},
                {false, srFinished, false, 4, false, srFinished},
            });
}

// A ready at the start call counts too: Count 1 is below 2, so it restarts, and the second ready
// reaches Count 2 and passes.
TEST(ProcessRepeater, StartResetsAndEarlyFinishReportsRunning) {
    ScriptedItem item;
    item.ItemRepeat = 2;
    Script script;
    TProcessRepeater repeater(&item, script.Proc());
    RunRows(repeater, script,
            {
                {true, srReadyForNext, true, 1, true, srRunning},
                {false, srReadyForNext, true, 2, false, srReadyForNext},
                // A new start from the passing state counts from 0 again.
                {true, srRunning, true, 0, false, srRunning},
                // Finished below the count: running, no restart at the next call.
                {false, srFinished, false, 0, false, srRunning},
                {false, srReadyForNext, false, 1, true, srRunning},
            });
}

// The procedure's exception reaches the caller unchanged; the start call's reset (Count 0,
// Repeating cleared, StartValue true) stays in place despite the failure.
TEST(ProcessRepeater, FailurePassesUnchangedAndKeepsTheStartState) {
    ScriptedItem item;
    item.ItemRepeat = 2;
    Script script;
    TProcessRepeater repeater(&item, script.Proc());
    RunRows(repeater, script, {{true, srReadyForNext, true, 1, true, srRunning}});
    script.Throw = true;
    try {
        repeater.Execute(true);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "broken");
    }
    EXPECT_EQ(repeater.Count, 0);
    EXPECT_FALSE(repeater.Repeating);
    EXPECT_TRUE(repeater.StartValue);
}

class StaticTextPlay : public ::testing::Test {
protected:
    // Every Step moves the texts by this fixed step length.
    void SetUp() override { Project.CurrentStep = 0.1; }
    TProject Project;
    TStaticTextProjectItem Item{&Project, itStaticText, "Breaking news"};
};

// Before any text is loaded, the item's name is its Text; a start step sets out one text object
// carrying it and marks the item Started.
TEST_F(StaticTextPlay, ShowsItsNameUntilATextIsLoaded) {
    EXPECT_EQ(Item.Text, "Breaking news");
    EXPECT_NE(Item.Repeater, nullptr);
    EXPECT_EQ(Item.Step(true), srRunning);
    ASSERT_EQ(Item.Objects()->size(), 1u);
    EXPECT_EQ(Item.Objects()->back()->Text(), "Breaking news");
    EXPECT_TRUE(Item.Started);
}

// Loading an empty Text row succeeds; both a start step and a later step then throw, yet Started
// stays true and nothing is set out.
TEST_F(StaticTextPlay, EmptyTextFailsWhenPlayedNotWhenLoaded) {
    TItemParameters rows;
    rows.Add("Text", "", "", "", ptString, "Breaking news");
    ASSERT_NO_THROW(Item.LoadParameters(rows));
    for (bool start : {true, false}) {
        try {
            Item.Step(start);
            FAIL() << "no failure";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "The text property is not specified");
        }
    }
    EXPECT_TRUE(Item.Started);
    EXPECT_TRUE(Item.Objects()->empty());

    Item.Text = "  ";   // blanks are a text: it is set out
    Item.Step(true);
    EXPECT_EQ(Item.Objects()->size(), 1u);
}

// Copies are counted by the growth of Objects() between steps; the 5000-step limit turns an item
// that never gets ready or never finishes into a failure instead of a hang.
TEST_F(StaticTextPlay, RepeatSetsOutCopiesBackToBackThenLetsReadyThrough) {
    Item.Text = "News";   // short, so that no copy leaves before the third is in
    Item.ItemRepeat = 3;
    int copies = 0, steps = 0;
    TStepResult r = Item.Step(true);
    std::size_t before = Item.Objects()->size();
    copies += static_cast<int>(before);
    while (r != srReadyForNext) {
        ASSERT_EQ(r, srRunning);
        ASSERT_LT(++steps, 5000);
        r = Item.Step(false);
        if (Item.Objects()->size() > before) ++copies;
        before = Item.Objects()->size();
    }
    EXPECT_EQ(copies, 3);
    // The third copy is in: its right edge is inside the entry end by the item space.
    const TGLSpaceText& newest = *Item.Objects()->back();
    EXPECT_LT(newest.Position().X() + newest.TextWidth() / 2, 5 - 0.2);
    // Afterwards no more copies; finished once the last has left.
    while (r != srFinished) {
        ASSERT_LT(++steps, 5000);
        r = Item.Step(false);
        // Past ready the object count never grows again: the repeat count is used up, so no copy
        // is added.
        ASSERT_LE(Item.Objects()->size(), before);
    }
    EXPECT_TRUE(Item.Objects()->empty());
}

}   // namespace
}   // namespace ovalon
