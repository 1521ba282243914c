// The text motion driven by hand: a fixed step length, texts of known drawn width (the measured
// width of a word, stretched by the template's x scale), and the positions at which a text starts,
// comes in, goes out again and is taken away.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "feed/FeedReader.h"
#include "items/StaticTextProjectItem.h"
#include "items/TextFileProjectItem.h"
#include "project/Project.h"
#include "render/OffscreenContext.h"
#include "support/PeakMemory.h"
#include "values/Exception.h"

namespace ovalon {
namespace {

using testing::MeasuredWidth;

constexpr const char* Word = "Hello";
constexpr double StepLength = 0.05;
constexpr float Eps = 1e-3f;

class TextMotion : public ::testing::Test {
protected:
    void SetUp() override {
        Width = MeasuredWidth(Project, Word);
        ASSERT_GT(Width, 0.5f);
        Project.CurrentStep = StepLength;
    }

    // Makes the word `drawn` units wide along x (scale y and z as given).
    void SetDrawnWidth(float drawn, float yz = 1) { Item.Template().Scale().SetPoint(drawn / Width, yz, yz); }

    struct Record {
        TStepResult Result;
        float X;   // the text's origin after the step (where it would be, once taken away)
    };

    // Sets the word out, then steps with no text until finished (or maxSteps).
    std::vector<Record> Run(int maxSteps = 2000) {
        std::vector<Record> trace;
        Item.Start();
        float x = 0;
        for (int i = 0; i < maxSteps; ++i) {
            const TStepResult r = Item.Step(i == 0 ? std::string(Word) : std::string());
            const auto& objects = *Item.Objects();
            x = objects.empty() ? x + static_cast<float>(Project.StepDirection.X() * StepLength)
                                : objects.front()->Position().X();
            trace.push_back({r, x});
            if (r == srFinished) break;
        }
        return trace;
    }

    TProject Project;
    TStaticTextProjectItem Item{&Project, itStaticText, "Motion"};
    float Width = 0;
};

// One row per alignment and size: the drawn glyphs span [origin + Left, origin + Left + Drawn].
struct SpanCase {
    const char* Name;
    int Align;
    float Drawn;   // drawn width along x
    float Scale;   // y and z scale
    float Left;   // glyph left edge relative to the origin, as a multiple of Drawn
    float StartX;   // expected start origin with Distance 10 (0 = compute from the span)
};

TEST_F(TextMotion, StartReadyAndRemovalFollowTheDrawnSpan) {
    const SpanCase cases[] = {
        {"centre, worked example", 1, 4, 1, -0.5f, 7},
        {"left", 0, 4, 1, 0.0f, 5},
        {"right", 2, 4, 1, -1.0f, 9},
        {"scale 2,2,2", 1, 8, 2, -0.5f, 9},
        {"alignment 3 draws left, moves as centre", 3, 4, 1, -0.5f, 7},
        {"short centred text", 1, 1.5f, 1, -0.5f, 5.75f},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Item.Template().SetHorzAdjust(static_cast<THorizontalAlignment>(c.Align));
        SetDrawnWidth(c.Drawn, c.Scale);
        const std::vector<Record> trace = Run();
        ASSERT_FALSE(trace.empty());
        // Set out at the entry end and not moved in the step that adds it.
        EXPECT_NEAR(trace[0].X, c.StartX, Eps);
        EXPECT_EQ(trace[0].Result, srRunning);
        ASSERT_EQ(trace.back().Result, srFinished);
        bool sawReady = false;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const float left = trace[i].X + c.Left * c.Drawn, right = left + c.Drawn;
            const bool gone = right < -5.8f;
            const bool in = right < 4.8f && left > -4.8f;
            const bool nearEdge = std::fabs(right + 5.8f) < Eps || std::fabs(right - 4.8f) < Eps ||
                                  std::fabs(left + 4.8f) < Eps;
            if (nearEdge) continue;
            const TStepResult expected = gone ? srFinished : in ? srReadyForNext : srRunning;
            ASSERT_EQ(trace[i].Result, expected) << "step " << i << " left edge " << left;
            sawReady |= expected == srReadyForNext;
        }
        EXPECT_TRUE(sawReady);
        EXPECT_EQ(Item.Objects()->size(), 0u);
        EXPECT_EQ(Project.ItemsCube->Count(), 0);
        Item.Stop();
    }
}

TEST_F(TextMotion, EmptyListReportsReadyAndEmptyTextAddsNothing) {
    Item.Start();
    EXPECT_EQ(Item.Step(std::string()), srReadyForNext);
    EXPECT_EQ(Item.Step(""), srReadyForNext);
    EXPECT_TRUE(Item.Objects()->empty());
    EXPECT_EQ(Project.ItemsCube->Count(), 0);
}

TEST_F(TextMotion, TextLongerThanTheMarqueeGrowsDistance) {
    SetDrawnWidth(14);
    Item.Start();
    EXPECT_EQ(Item.Step(Word), srRunning);
    EXPECT_NEAR(Project.Distance(), 15, Eps);
    EXPECT_NEAR(Project.ItemsCube->CubeSize(), 30, Eps);
    // Placed with the old distance: near edge at 5, 2.5 inside the new entry end.
    EXPECT_NEAR(Item.Objects()->back()->Position().X(), 12, Eps);
}

TEST_F(TextMotion, TextBeyondTheSingleRangeLeavesDistanceAndGoesAtOnce) {
    Item.Template().Scale().SetPoint(3e38f, 1, 1);
    Item.Start();
    EXPECT_EQ(Item.Step(Word), srFinished);
    EXPECT_NEAR(Project.Distance(), 10, Eps);
    EXPECT_TRUE(Item.Objects()->empty());
    EXPECT_EQ(Project.ItemsCube->Count(), 0);
}

TEST_F(TextMotion, TextThatFitsOnlyWithoutTheItemSpaceIsNeverIn) {
    SetDrawnWidth(9.8f);
    const std::vector<Record> trace = Run();
    ASSERT_EQ(trace.back().Result, srFinished);
    for (const Record& r : trace) EXPECT_NE(r.Result, srReadyForNext);
    EXPECT_NEAR(Project.Distance(), 10, Eps);
}

TEST_F(TextMotion, ItemSpaceAboveOneTakesTheOnlyTextAwayAtOnce) {
    Project.ItemSpace = 1.5;
    Item.Start();
    EXPECT_EQ(Item.Step(Word), srFinished);
    EXPECT_TRUE(Item.Objects()->empty());
    EXPECT_EQ(Project.ItemsCube->Count(), 0);
}

// Texts moving to the right start with their leading (right) edge on the entry end at x = -5,
// whatever their alignment, and travel through the marquee.
TEST_F(TextMotion, DirectionToTheRightStartsEveryAlignmentJustOutside) {
    Project.StepDirection.SetPoint(1, 0, 0);
    SetDrawnWidth(4);
    const struct {
        int Align;
        float StartX;
    } cases[] = {{0, -9}, {1, -7}, {2, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Align);
        Item.Template().SetHorzAdjust(static_cast<THorizontalAlignment>(c.Align));
        Item.Start();
        EXPECT_EQ(Item.Step(Word), srRunning);
        ASSERT_EQ(Item.Objects()->size(), 1u);
        EXPECT_NEAR(Item.Objects()->back()->Position().X(), c.StartX, Eps);
        int steps = 0;
        while (Item.Step(std::string()) != srReadyForNext) ASSERT_LT(++steps, 1000);
        // In once its left edge is past -4.8: 0.2 plus the width travelled.
        EXPECT_NEAR(steps * StepLength, 4.2, StepLength + Eps);
        Item.Stop();
    }
}

TEST_F(TextMotion, TemplatePositionOffsetsTheStart) {
    SetDrawnWidth(4);
    Item.Template().Position().SetPoint(0, 1.5f, -2);
    Item.Start();
    Item.Step(Word);
    const TGLSpaceText& text = *Item.Objects()->back();
    EXPECT_NEAR(text.Position().X(), 7, Eps);
    EXPECT_NEAR(text.Position().Y(), 1.5f, Eps);
    EXPECT_NEAR(text.Position().Z(), -2, Eps);
    EXPECT_EQ(text.Adjust().Vert, vaCenter);
}

TEST_F(TextMotion, TextsFollowEachOtherAtTheItemSpace) {
    SetDrawnWidth(2);
    Item.Start();
    Item.Step(Word);
    int steps = 0;
    while (Item.Step(std::string()) != srReadyForNext) ASSERT_LT(++steps, 1000);
    // The first text's right edge has just passed 4.8: the next starts at 5, a gap of the item space.
    Item.Step(Word);
    const auto& objects = *Item.Objects();
    ASSERT_EQ(objects.size(), 2u);
    const float gap = (objects[1]->Position().X() - 1) - (objects[0]->Position().X() + 1);
    // The copy is set out one step after ready, so the gap is the item space plus one or two steps.
    EXPECT_GE(gap, 0.2f + StepLength - Eps);
    EXPECT_LT(gap, 0.2f + 2 * StepLength + Eps);
}

// A marquee without an entry end: texts get finite places and the sequence goes on.
TEST_F(TextMotion, DegenerateMarqueeKeepsPositionsFiniteAndGoesOn) {
    SetDrawnWidth(4);
    {
        SCOPED_TRACE("Distance 0");
        Project.SetDistance(0);
        Item.Start();
        EXPECT_EQ(Item.Step(Word), srReadyForNext);
        EXPECT_NEAR(Item.Objects()->back()->Position().X(), 0, Eps);
        EXPECT_NEAR(Project.Distance(), 5, Eps);   // grown to hold the text
        TStepResult r = srRunning;
        for (int i = 0; i < 1000 && r != srFinished; ++i) {
            r = Item.Step(std::string());
            for (const TGLSpaceText* text : *Item.Objects()) ASSERT_TRUE(std::isfinite(text->Position().X()));
        }
        EXPECT_EQ(r, srFinished);
        Item.Stop();
    }
    {
        SCOPED_TRACE("no direction");
        Project.SetDistance(10);
        Project.StepDirection.SetPoint(0, 0, 0);
        Item.Start();
        EXPECT_EQ(Item.Step(Word), srReadyForNext);
        EXPECT_EQ(Item.Step(Word), srReadyForNext);   // the newer text replaces the older one
        ASSERT_EQ(Item.Objects()->size(), 1u);
        const glm::vec3 p = Item.Objects()->back()->Position().AsAffineVector();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_EQ(Project.ItemsCube->Count(), 1);
    }
}

TEST_F(TextMotion, MissingTexturePictureFailsAndLeavesNothingBehind) {
    Item.TexturePictureFileName = "/nonexistent/ovalon-texture.bmp";
    Item.Start();
    try {
        Item.Step(Word);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot set new object. Could not open file: /nonexistent/ovalon-texture.bmp");
    }
    EXPECT_TRUE(Item.Objects()->empty());
    EXPECT_EQ(Project.ItemsCube->Count(), 0);
    EXPECT_TRUE(Item.Started);
}

TEST_F(TextMotion, StopAndDestructionFreeTheMovingTexts) {
    Item.Start();
    Item.Step(Word);
    Item.Step(Word);
    ASSERT_EQ(Project.ItemsCube->Count(), 2);
    Item.Stop();
    EXPECT_EQ(Item.Objects(), nullptr);
    EXPECT_FALSE(Item.Started);
    EXPECT_EQ(Project.ItemsCube->Count(), 0);

    auto started = std::make_unique<TStaticTextProjectItem>(&Project, itStaticText, "Other");
    started->Start();
    started->Step(Word);
    ASSERT_EQ(Project.ItemsCube->Count(), 1);
    started.reset();
    EXPECT_EQ(Project.ItemsCube->Count(), 0);
}

TEST_F(TextMotion, TemplateChangesReachOnlyLaterTexts) {
    Item.Start();
    Item.Step(Word);
    Item.Template().SetExtrusion(0.5f);
    Item.Template().Material().FrontProperties().Diffuse.SetColor(1, 0, 0, 0.5f);
    Item.Step(Word);
    const auto& objects = *Item.Objects();
    EXPECT_EQ(objects[0]->Extrusion(), 0);
    EXPECT_EQ(objects[1]->Extrusion(), 0.5f);
    EXPECT_FLOAT_EQ(objects[0]->Material().FrontProperties().Diffuse.Alpha(), 1);
    EXPECT_FLOAT_EQ(objects[1]->Material().FrontProperties().Diffuse.Alpha(), 0.5f);
    EXPECT_EQ(objects[1]->Material().FrontProperties().Diffuse.AsWinColor(), 0x0000FFu);
    EXPECT_EQ(objects[1]->Material().BlendingMode(), bmTransparency);
}

// A new text gets its width and height without a drawing; they must be the ones its first drawing
// would give it. Every text is set out through an item, and a twin of it (same text, font,
// extrusion, adjustment, direction and scale) is drawn once by the renderer off-screen in a scene
// of its own: the metrics the draw set and the ones the set-out set must be equal, bit for bit.
TEST(NewTextMetrics, SetOutGivesWhatTheFirstDrawGives) {
    const char* texts[] = {"Hello",
                           "Markets close higher",
                           "gjpqy Q",   // descenders
                           "Two\r\nlines\rand\nfour",   // CR LF, CR and LF breaks
                           "Caf\xE9 \x80",   // Windows-1252 bytes
                           "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC",   // UTF-8
                           "   ",   // blanks: advances, no glyph bounds
                           "-"};
    struct FontCase {
        const char* Name;
        int Size;
        TFontStyles Style;
    } fonts[] = {{"Arial", 8, 0},
                 {"Times New Roman", 24, fsBold},
                 {"Courier New", 10, fsItalic | fsBold},
                 {"No Such Face", 8, 0}};   // falls back to the default sans face
    const struct {
        float Extrusion;
        glm::vec3 Scale;
        glm::vec3 Direction;
    } looks[] = {{0, {1, 1, 1}, {0, 0, 1}}, {0.5f, {2.5f, 0.5f, 3}, {0.3f, 0.2f, 1}}};
    const int aligns[] = {haLeft, haCenter, haRight, 3};

    TProject project;
    project.SetDistance(1e6);   // nothing leaves while the texts are set out
    TStaticTextProjectItem item(&project, itStaticText, "Metrics");
    item.Start();
    TProject twins;   // the scene the twins are drawn in
    std::vector<TGLSpaceText*> drawn;
    for (const FontCase& f : fonts)
        for (const auto& look : looks)
            for (int align : aligns)
                for (const char* text : texts) {
                    TFont font;
                    font.Name = f.Name;
                    font.Size = f.Size;
                    font.Style = f.Style;
                    TGLSpaceText& t = item.Template();
                    t.SetFont(font);
                    t.SetExtrusion(look.Extrusion);
                    t.Scale().SetPoint(look.Scale.x, look.Scale.y, look.Scale.z);
                    t.Direction().SetPoint(look.Direction.x, look.Direction.y, look.Direction.z);
                    t.SetHorzAdjust(static_cast<THorizontalAlignment>(align));
                    item.Step(std::string(text));
                    const TGLSpaceText& setOut = *item.Objects()->back();
                    ASSERT_TRUE(setOut.HasMetrics()) << text;

                    auto* twin = twins.ItemsCube->AddNewChild<TGLSpaceText>();
                    twin->SetDirection(setOut.Direction());
                    twin->SetScale(setOut.Scale());
                    twin->SetText(setOut.Text());
                    twin->SetExtrusion(setOut.Extrusion());
                    twin->SetFont(setOut.Font());
                    twin->SetHorzAdjust(setOut.Adjust().Horz);
                    twin->SetVertAdjust(setOut.Adjust().Vert);
                    twin->Position().SetPoint(setOut.Position().AsAffineVector());
                    ASSERT_FALSE(twin->HasMetrics());
                    drawn.push_back(twin);
                }
    ASSERT_EQ(item.Objects()->size(), drawn.size());
    const TRgbaImage image = RenderSceneToImage(*twins.Camera, 64, 64, twins.BackgroundColor());
    ASSERT_EQ(image.Width, 64);

    bool sawTwoLines = false, sawDescent = false;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const TGLSpaceText& setOut = *(*item.Objects())[i];
        const TGLSpaceText& twin = *drawn[i];
        SCOPED_TRACE(setOut.Font().Name + " / " + setOut.Text() + " / align " +
                     std::to_string(setOut.Adjust().Horz) + " / extrusion " +
                     std::to_string(setOut.Extrusion()));
        ASSERT_TRUE(twin.HasMetrics()) << "the draw measured the twin";
        EXPECT_EQ(setOut.TextWidth(), twin.TextWidth());
        EXPECT_EQ(setOut.TextHeight(), twin.TextHeight());
        EXPECT_EQ(setOut.Metrics().Descent, twin.Metrics().Descent);
        EXPECT_EQ(setOut.Metrics().Lines, twin.Metrics().Lines);
        sawTwoLines |= twin.Metrics().Lines > 1;
        sawDescent |= twin.Metrics().Descent > 0;
        if (setOut.Text() != "   ") {
            EXPECT_GT(twin.TextWidth(), 0.1f);
        }
    }
    EXPECT_TRUE(sawTwoLines && sawDescent);
    // Fonts and styles measure differently (the table is not one face throughout).
    EXPECT_NE((*item.Objects())[0]->TextWidth(),
              drawn[std::size(texts) * std::size(looks) * std::size(aligns)]->TextWidth());
}

// Setting out draws nothing: the off-screen viewer stays undrawn, and the text's place comes from
// the measured width.
TEST(NewTextMetrics, SetOutLeavesTheMemoryViewerUndrawn) {
    TProject project;
    TStaticTextProjectItem item(&project, itStaticText, "Text");
    item.Start();
    ASSERT_EQ(item.Step(std::string(Word)), srRunning);
    ASSERT_EQ(item.Step(std::string(Word)), srRunning);
    EXPECT_TRUE(project.MemoryViewer()->Image().IsEmpty());
    const TGLSpaceText& text = *item.Objects()->back();
    EXPECT_GT(text.TextWidth(), 0.5f);
    EXPECT_NEAR(text.Position().X() - text.TextWidth() / 2, 5,
                Eps);   // centred, its left edge on the entry end
}

TEST(TextItemRows, TextRowsLoadAndSave) {
    TProject project;
    TStaticTextProjectItem item(&project, itStaticText, "Intro");
    TItemParameters rows;
    item.GetParameters(rows);
    ASSERT_EQ(rows.Count(), 12);
    const char* keys[] = {"ItemType",  "ItemRepeat",    "Direction",       "Position",
                          "Scale",     "MaterialColor", "MaterialAlpha",   "TexturePictureFileName",
                          "Extrusion", "Font",          "HorizontalAlign", "Text"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rows[i].Name, keys[i]);
        EXPECT_EQ(rows[i].Section, "Intro");
        EXPECT_EQ(rows[i].Owner, &project);
    }
    EXPECT_EQ(rows[8].Value, "0");
    EXPECT_EQ(rows[8].ParameterType, ptFloat);
    EXPECT_EQ(rows[9].Value, "Arial,8");
    EXPECT_EQ(rows[9].ParameterType, ptFont);
    EXPECT_EQ(rows[10].Value, "1");
    EXPECT_EQ(rows[10].Category, "Text");
    EXPECT_EQ(rows[11].Value, "Intro");
    EXPECT_EQ(rows[11].Category, "Static Text");

    // Alignment keeps its low byte; an empty font is the platform's default font.
    const struct {
        const char* Text;
        int Stored;
    } aligns[] = {{"2", 2}, {"3", 3}, {"255", 255}, {"-1", 255}, {"256", 0}};
    for (const auto& a : aligns) {
        TItemParameters in;
        in.Add("HorizontalAlign", a.Text, "", "", ptNumber, "intro");
        item.LoadParameters(in);
        EXPECT_EQ(item.Template().Adjust().Horz, a.Stored) << a.Text;
    }
    TItemParameters in;
    in.Add("Extrusion", "0.25", "", "", ptFloat, "Intro");
    in.Add("Font", "", "", "", ptFont, "Intro");
    in.Add("Text", "", "", "", ptString, "Intro");
    item.LoadParameters(in);
    EXPECT_FLOAT_EQ(item.Template().Extrusion(), 0.25f);
    EXPECT_EQ(item.Template().Font().Name, DefaultFontName);
    EXPECT_EQ(item.Text, "");

    // Unreadable, or beyond the single range (it would be saved as text that cannot be read back).
    for (const char* value : {"thick", "1E39"}) {
        TItemParameters bad;
        bad.Add("Extrusion", value, "", "", ptFloat, "Intro");
        try {
            item.LoadParameters(bad);
            ADD_FAILURE() << "no failure for " << value;
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), "'" + std::string(value) + "' is not a valid floating point value");
        }
        EXPECT_FLOAT_EQ(item.Template().Extrusion(), 0.25f);
    }
}

}   // namespace
// One text lays out at most its first MaxTextCharacters characters, whichever kind gives it: a text-file
// line of 16 M characters once took 5.4 GB and a feed title of 4 M 1.5 GB; now each stays far below
// 300 MB, and the moving text holds the characters it shows.
TEST(LongTexts, EveryKindShowsTheFirstCharactersWithinBoundedMemory) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("line.txt"), std::string(MaxTextFileSize, 'w'));
    std::string feed =
        "<rss><channel><title>t</title><link>l</link><description>d</description><item><title>";
    feed += std::string(4 * 1024 * 1024, 'm');
    feed += "</title></item></channel></rss>";
    TProject project;
    project.CurrentStep = 0.05;
    const auto firstText = [&](TTextProjectItem& item, auto&& step) {
        step();
        return item.Objects() && !item.Objects()->empty() ? item.Objects()->back()->Text() : std::string();
    };
    TTextFileProjectItem lines(&project, itTextFile, "Lines");
    lines.TextFile = dir.File("line.txt");
    TStaticTextProjectItem title(&project, itStaticText, "Title");
    const struct {
        const char* Name;
        TTextProjectItem& Item;
        std::function<void()> Step;
        char Character;
    } cases[] = {
        {"text-file line", lines, [&] { lines.Step(true); }, 'w'},
        {"feed title", title,
         [&] {
             title.Text = ParseFeed(feed).Items.at(0).Title;
             title.Step(true);
         },
         'm'},
    };
    for (const auto& c : cases) {
        // Set out, moved and drawn (the drawing lays the text out, as the show's frames do).
        const std::size_t peak = testing::PeakMemoryGrowth([&] {
            c.Step();
            for (int i = 0; i < 10; ++i) c.Item.Step(false);
            for (const char* frame : {"first", "second"}) {
                const auto start = std::chrono::steady_clock::now();
                RenderSceneToImage(*project.Camera, 320, 240, project.BackgroundColor());
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - start;
                std::printf("%s: %s frame %.0f ms\n", c.Name, frame, took.count());
            }
        });
        std::printf("%s: peak memory growth %.1f MB\n", c.Name, peak / 1e6);
        EXPECT_LT(peak, 300u * 1000 * 1000) << c.Name;
        EXPECT_EQ(firstText(c.Item, c.Step), std::string(MaxTextCharacters, c.Character)) << c.Name;
        c.Item.Stop();
    }
}

}   // namespace ovalon
