// The picture item's phases, counters and cross-fades against a clock the test sets.
#include <string>

#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "items/PictureProjectItem.h"
#include "items/SleepProjectItem.h"
#include "project/Project.h"
#include "values/Exception.h"

namespace ovalon {
namespace {

using testing::ManualClock;
using testing::TempDir;

// Each test gets a fresh project and a clock set by hand at T0; the project is declared after the
// clock, so it and its items are destroyed first.
class PicturePlay : public ::testing::Test {
protected:
    // A picture appended to the project's items (the project frees them).
    TPictureProjectItem& AddPicture(const std::string& name, bool background) {
        // Created with new so a typed reference can be returned after ownership passes to the
        // project's list.
        auto* picture = new TPictureProjectItem(&Project, itPicture, name);
        picture->Background = background;
        Project.Items.Add(std::unique_ptr<TBaseProjectItem>(picture));
        return *picture;
    }

    struct Tick {
        std::int64_t AtMs;   // clock, relative to the fixture's start
        bool Start;
        TStepResult Expected;
        float Alpha;   // expected plane alpha after the step (< 0: not checked)
        bool Visible;
    };

    // For each tick, sets the clock to T0 plus its time, steps once and checks the result, the
    // alpha unless the tick's Alpha is negative, and the plane's visibility.
    void Play(TPictureProjectItem& picture, std::initializer_list<Tick> ticks) {
        for (const Tick& t : ticks) {
            SCOPED_TRACE("at " + std::to_string(t.AtMs) + " ms");
            Clock.Now = T0 + t.AtMs;
            EXPECT_EQ(picture.Step(t.Start), t.Expected);
            if (t.Alpha >= 0) {
                EXPECT_NEAR(picture.PlaneAlpha(), t.Alpha, 1e-6);
            }
            EXPECT_EQ(picture.Plane()->Visible(), t.Visible);
        }
    }

    static constexpr std::int64_t T0 = 1000000;
    ManualClock Clock{T0};
    TProject Project;
};

// Here fade-in, show and fade-out last 1000, 5000 and 1000 ms; fade-in alpha is MaterialAlpha
// times the elapsed share, 0.8 × 0.25 = 0.2 at 250 ms, and the fade-out starts from the full 0.8,
// giving 0.4 at 6500 ms.
TEST_F(PicturePlay, OrdinaryPictureFadesInShowsAndFadesOut) {
    TPictureProjectItem& p = AddPicture("Photo", false);
    p.MaterialAlpha = 0.8;
    EXPECT_FALSE(p.Plane()->Visible());
    Play(p, {
                {0, true, srRunning, 0, true},
                {250, false, srRunning, 0.2f, true},
                {999, false, srRunning, 0.7992f, true},
                {1000, false, srRunning, 0.7992f, true},   // show: alpha left as the last fade-in step
                {5999, false, srRunning, 0.7992f, true},
                {6000, false, srReadyForNext, 0.8f, true},
                {6500, false, srRunning, 0.4f, true},
                {7000, false, srFinished, -1, false},
            });
}

// A background picture is ready as soon as its fade-in ends and finishes on the next step while
// staying visible; only Stop hides it. With the default alpha, 500 ms gives 0.5.
TEST_F(PicturePlay, BackgroundPictureIsReadyAfterItsFadeInAndStaysShown) {
    TPictureProjectItem& p = AddPicture("Sky", true);
    Play(p, {
                {0, true, srRunning, 0, true},
                {500, false, srRunning, 0.5f, true},
                {1000, false, srReadyForNext, 0.5f, true},
                {1010, false, srFinished, 0.5f, true},
            });
    p.Stop();
    EXPECT_FALSE(p.Plane()->Visible());
    EXPECT_FALSE(p.Started);
}

// While B fades in, A's alpha is 1 minus B's: 0.75 at B's 0.25 and 0.1 at B's 0.9, and A stays
// visible under B.
TEST_F(PicturePlay, TwoBackgroundsCrossFadeInBothOrders) {
    TPictureProjectItem& a = AddPicture("A", true);
    TPictureProjectItem& b = AddPicture("B", true);
    Play(a, {{0, true, srRunning, 0, true},
             {1000, false, srReadyForNext, 0, true},
             {1001, false, srFinished, 0, true}});
    a.SetPlaneAlpha(1);   // as if its last fade-in step had come at the end
    Play(b, {{2000, true, srRunning, 0, true}, {2250, false, srRunning, 0.25f, true}});
    EXPECT_NEAR(a.PlaneAlpha(), 0.75f, 1e-6);
    Play(b, {{2900, false, srRunning, 0.9f, true},
             {3000, false, srReadyForNext, 0.9f, true},
             {3001, false, srFinished, 0.9f, true}});
    EXPECT_NEAR(a.PlaneAlpha(), 0.1f, 1e-6);
    EXPECT_TRUE(a.Plane()->Visible());
    // The sequence wraps: A fades in again while B fades out.
    Play(a, {{4000, true, srRunning, 0, true}, {4600, false, srRunning, 0.6f, true}});
    EXPECT_NEAR(b.PlaneAlpha(), 0.4f, 1e-6);
}

// Walks back from the item's index, wrapping past the first to the last and skipping
// non-background items: from Photo at 2 it passes the sleep at 1 to A; from A at 0 it passes the
// sleep at 4 to C.
TEST_F(PicturePlay, PreviousBackgroundIsFoundWalkingBackwardsCyclically) {
    TPictureProjectItem& a = AddPicture("A", true);
    Project.Items.Add(std::make_unique<TSleepProjectItem>(&Project, itSleep, "Pause"));
    TPictureProjectItem& ordinary = AddPicture("Photo", false);
    TPictureProjectItem& c = AddPicture("C", true);
    Project.Items.Add(std::make_unique<TSleepProjectItem>(&Project, itSleep, "Pause 2"));
    EXPECT_EQ(a.FindPreviousBackground(), &c);   // the first item's is the last background
    EXPECT_EQ(c.FindPreviousBackground(), &a);
    EXPECT_EQ(ordinary.FindPreviousBackground(), &a);
    c.Background = false;
    EXPECT_EQ(a.FindPreviousBackground(), nullptr);   // never itself

    // The index before 0 wraps to count − 1, so a single item is its own previous index: 0 for (0,
    // 1).
    const struct { int Index, Count, Expected; } cases[] = {{0, 5, 4}, {3, 5, 2}, {0, 1, 0}, {1, 2, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(TPictureProjectItem::CyclicPreviousIndex(k.Index, k.Count), k.Expected)
            << k.Index << "," << k.Count;
}

// A step after the whole fade-in, show and fade-out have passed goes straight to srFinished, so
// ReadyCount stays 0; a background picture stays visible after it.
TEST_F(PicturePlay, AStepAfterALongPauseReportsFinishedWithoutReady) {
    TPictureProjectItem& ordinary = AddPicture("Photo", false);
    Play(ordinary, {{0, true, srRunning, 0, true},
                    {500, false, srRunning, 0.5f, true},
                    {60000, false, srFinished, -1, false}});
    EXPECT_EQ(ordinary.ReadyCount, 0);

    TPictureProjectItem& background = AddPicture("Sky", true);
    Play(background, {{70000, true, srRunning, 0, true}, {80000, false, srFinished, -1, true}});
    EXPECT_EQ(background.ReadyCount, 0);
}

// The project's only background picture, started again while it is shown (as when the sequence
// wraps to it): it stays shown at full alpha and lets the sequence go on.
TEST_F(PicturePlay, OnlyBackgroundStartedAgainStaysShownAndGoesOn) {
    TPictureProjectItem& p = AddPicture("Sky", true);
    p.MaterialAlpha = 0.9;
    Play(p, {{0, true, srRunning, 0, true},
             {1000, false, srReadyForNext, 0, true},
             {1001, false, srFinished, 0, true}});
    const std::int64_t restarts[] = {1002, 6500, 100000};   // in its show phase, its fade-out, long after
    for (const std::int64_t at : restarts) {
        SCOPED_TRACE(at);
        // Each restart reports ready at once at its full MaterialAlpha of 0.9 instead of fading in
        // again, then finishes on the next step.
        Play(p, {{at, true, srReadyForNext, 0.9f, true}, {at + 1, false, srFinished, 0.9f, true}});
    }
}

TEST_F(PicturePlay, ZeroFadeShowsAtOnceAndStillReportsReady) {
    TPictureProjectItem& previous = AddPicture("Old sky", true);
    previous.Plane()->SetVisible(true);
    previous.SetPlaneAlpha(1);
    TPictureProjectItem& ordinary = AddPicture("Photo", false);
    ordinary.FadeTime = 0;
    ordinary.ShowTime = 2000;
    // With FadeTime 0 the picture shows at full alpha on its first step; at the end of its 2000 ms
    // show it reports ready with alpha 0 and is hidden on the next step.
    Play(ordinary, {
                       {0, true, srRunning, 1, true},
                       {1999, false, srRunning, 1, true},
                       {2000, false, srReadyForNext, 0, true},
                       {2001, false, srFinished, -1, false},
                   });
    TPictureProjectItem& background = AddPicture("New sky", true);
    // A negative fade acts as zero: the new background is ready on its start step at full alpha
    // and the old one's alpha drops to 0.
    background.FadeTime = -10;
    Play(background, {{3000, true, srReadyForNext, 1, true}, {3001, false, srFinished, 1, true}});
    EXPECT_EQ(previous.PlaneAlpha(), 0);
}

TEST_F(PicturePlay, SetPhaseAndGetPhaseAgree) {
    TPictureProjectItem& p = AddPicture("Photo", false);
    p.MaterialAlpha = 0.6;
    const struct {
        TPicturePhase Phase;
        float Alpha;
        bool Visible;
    } phases[] = {{ppFadeIn, 0, true}, {ppShow, 0.6f, true}, {ppFadeOut, 0.6f, true}, {ppDone, 0, false}};
    // Setting a phase sets the plane directly: alpha 0 and visible for fade-in, MaterialAlpha for
    // show and fade-out, hidden at 0 when done.
    for (const auto& ph : phases) {
        p.SetPhase(ph.Phase);
        EXPECT_EQ(p.GetPhase(), ph.Phase);
        EXPECT_NEAR(p.PlaneAlpha(), ph.Alpha, 1e-6);
        EXPECT_EQ(p.Plane()->Visible(), ph.Visible);
    }
    p.SetPhase(ppShow);
    // The show phase is read from the clock: it becomes fade-out once ShowTime ms have passed,
    // with no Step between.
    Clock.Advance(p.ShowTime - 1);
    EXPECT_EQ(p.GetPhase(), ppShow);
    Clock.Advance(1);
    EXPECT_EQ(p.GetPhase(), ppFadeOut);
}

TEST_F(PicturePlay, TextureIsReadOnlyWhenItsNameChanged) {
    TempDir dir;
    testing::WriteSolidBmp(dir.File("red.bmp"), 4, 4, 255, 0, 0);
    testing::WriteSolidBmp(dir.File("blue.bmp"), 2, 2, 0, 0, 255);
    const TGLTextureImage::TPictureLoader original = TGLTextureImage::PictureLoader();
    // Puts the original loader back when the test ends, even through a failed ASSERT; original is
    // declared first, so it outlives the reference.
    struct Restore {
        const TGLTextureImage::TPictureLoader& Loader;
        ~Restore() { TGLTextureImage::SetPictureLoader(Loader); }
    } restore{original};
    int reads = 0;
    TGLTextureImage::SetPictureLoader([&](const std::string& name) {
        ++reads;
        return original(name);
    });
    TPictureProjectItem& p = AddPicture("Photo", false);
    p.Step(true);   // no name, nothing loaded yet: nothing to read
    EXPECT_EQ(reads, 0);
    p.TexturePictureFileName = dir.File("red.bmp");
    p.Step(true);
    p.Step(true);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(p.Plane()->Material().Texture().Image().Width(), 4);
    p.TexturePictureFileName = dir.File("blue.bmp");
    p.Step(true);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(p.LoadedPicture, dir.File("blue.bmp"));

    // An unopenable file throws, leaves the plane visible at alpha 0 and keeps LoadedPicture at
    // the last picture read; the next start tries the same name again, so the count reaches 4.
    p.TexturePictureFileName = dir.File("missing.bmp");
    try {
        p.Step(true);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), "Could not open file: " + dir.File("missing.bmp"));
    }
    EXPECT_TRUE(p.Plane()->Visible());
    EXPECT_EQ(p.PlaneAlpha(), 0);
    EXPECT_EQ(p.LoadedPicture, dir.File("blue.bmp"));
    EXPECT_THROW(p.Step(true), Exception);   // tried again at the next start
    EXPECT_EQ(reads, 4);
}

TEST_F(PicturePlay, RowsCarryTheStoredAlphaAndNoRepeat) {
    TPictureProjectItem& p = AddPicture("Photo", true);
    // A new picture's plane stands at z −1 with scale 10, blends by transparency, has its texture
    // on and hangs under the project's ItemsCube.
    EXPECT_FLOAT_EQ(p.Plane()->Position().Z(), -1);
    EXPECT_FLOAT_EQ(p.Plane()->Scale().X(), 10);
    EXPECT_EQ(p.Plane()->Material().BlendingMode(), bmTransparency);
    EXPECT_TRUE(p.Plane()->Material().Texture().Enabled());
    EXPECT_EQ(p.Plane()->Parent(), Project.ItemsCube);

    TItemParameters in;
    in.Add("MaterialAlpha", "0.75", "", "", ptFloat, "Photo");
    in.Add("Background", "0", "", "", ptBoolean, "Photo");
    in.Add("FadeTime", "250", "", "", ptNumber, "Photo");
    in.Add("ShowTime", "3000", "", "", ptNumber, "Photo");
    p.LoadParameters(in);
    EXPECT_DOUBLE_EQ(p.MaterialAlpha, 0.75);
    EXPECT_FALSE(p.Background);
    EXPECT_EQ(p.FadeTime, 250);
    EXPECT_EQ(p.ShowTime, 3000);

    p.Step(true);   // a fade in progress: the plane's alpha is 0 now
    TItemParameters rows;
    // The MaterialAlpha row carries the stored 0.75, not the plane's current 0.
    p.GetParameters(rows);
    const char* keys[] = {"ItemType",
                          "Direction",
                          "Position",
                          "Scale",
                          "MaterialColor",
                          "MaterialAlpha",
                          "TexturePictureFileName",
                          "Background",
                          "FadeTime",
                          "ShowTime"};
    // Ten rows in a fixed order with no ItemRepeat; the picture's ItemType is 5 and ShowTime's row
    // is in the Picture category.
    ASSERT_EQ(rows.Count(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[i].Name, keys[i]);
    EXPECT_EQ(rows[0].Value, "5");
    EXPECT_EQ(rows[5].Value, "0.75");
    EXPECT_EQ(rows[7].Value, "0");
    EXPECT_EQ(rows[7].ParameterType, ptBoolean);
    EXPECT_EQ(rows[8].Value, "250");
    EXPECT_EQ(rows[9].Value, "3000");
    EXPECT_EQ(rows[9].Category, "Picture");
}

}   // namespace
}   // namespace ovalon
