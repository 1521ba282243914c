#include <gtest/gtest.h>

#include "player/DisplayModes.h"

using namespace ovalon;

namespace {

struct ChoiceCase {
    const char* name;
    std::vector<TDisplayMode> modes;   // entry 0 is the mode in use
    TDisplayMode request;
    std::optional<std::size_t> expected;
};

class ChooseDisplayModeTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseDisplayModeTest, TakesTheModeOfTheRule) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(ChooseDisplayMode(c.modes, c.request.Width, c.request.Height, c.request.Depth), c.expected);
}

const TDisplayMode InUse{1280, 1024, 32};

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseDisplayModeTest,
    testing::Values(
        ChoiceCase{"ExactFit",
                   {InUse, {640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32}},
                   {800, 600, 32},
                   2},
        ChoiceCase{"SmallestAboveRequest",
                   {InUse, {1280, 1024, 32}, {1024, 768, 32}, {640, 480, 32}},
                   {700, 500, 24},
                   2},
        // Zeros accept anything, so the smallest mode of the scan is taken.
        ChoiceCase{
            "ZerosTakeSmallest", {InUse, {1024, 768, 32}, {640, 480, 32}, {800, 600, 32}}, {0, 0, 0}, 2},
        // Each excess must be no greater than the taken one's: a mode that is better in height but
        // worse in width does not replace it, whatever its area.
        ChoiceCase{"EveryExcessMustShrink", {InUse, {1024, 600, 32}, {800, 768, 32}}, {800, 600, 32}, 1},
        ChoiceCase{
            "LaterEqualFitWins", {InUse, {800, 600, 32}, {1024, 768, 32}, {800, 600, 32}}, {800, 600, 32}, 3},
        ChoiceCase{"EntryInUseIsNoCandidate", {{800, 600, 32}}, {800, 600, 32}, std::nullopt},
        ChoiceCase{"TooSmall", {InUse, {640, 480, 32}}, {800, 600, 32}, std::nullopt},
        ChoiceCase{"DepthTooHigh", {InUse, {1280, 1024, 32}}, {800, 600, 64}, std::nullopt},
        ChoiceCase{"ExcessBeyondBounds", {InUse, {10000, 600, 32}}, {0, 600, 32}, std::nullopt},
        ChoiceCase{"FixedDisplayListsItsModeAgain", TFixedDisplayModes(InUse).Modes(), {800, 600, 32}, 1}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}   // namespace
