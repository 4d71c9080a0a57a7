// Glaciate's tables for the module kit: each image fits the view the editor
// shows it in, and each preset's state switches on its sequencer steps alone.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/GlaciateResources.h"
#include "modules/kit/ModuleKit.h"
#include "tests/support/test_support.h"

namespace {

using ModuleKit::ImageEntry;
using ModuleKit::PresetEntry;

std::map<std::string, ImageEntry> imagesByName() {
    std::map<std::string, ImageEntry> images;
    // Where two images share a name, emplace keeps the first.
    for (const ImageEntry& image : Glaciate::kModule.images) images.emplace(image.name, image);
    return images;
}

TEST(GlaciateImages, FitTheEditorsViews) {
    const std::map<std::string, ImageEntry> images = imagesByName();
    // The reset button ends at y 424; the read-out line sits at H - 32, below it.
    const ImageEntry& background = images.at("Background.png");
    EXPECT_EQ(background.width, 700);
    // The least height that passes is 456, which puts the read-out line at 456 - 32 = 424.
    EXPECT_GE(background.height - 32, 424);
    struct View {
        const char* image;
        int width, height, frames;
    };
    const View views[] = {
        {"StopButton.png", 110, 110, 2},
        {"ButtonReset.png", 110, 49, 2},
        {"DialFilmstrip.png", 48, 48, 128},
        {"SegmentFont.png", 15 * 12, 24, 1},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.image);
        // at() throws when the module has no image of that name, which fails the test here.
        const ImageEntry& image = images.at(view.image);
        EXPECT_EQ(image.width, view.width);
        EXPECT_EQ(image.frames, view.frames);
        // Frames are stacked downwards, so the dial strip is 48 wide and 48 * 128 = 6144 high.
        EXPECT_EQ(image.height, view.height * view.frames);
    }
}

class GlaciatePresetSteps : public qor_test::HomeTest {};

TEST_F(GlaciatePresetSteps, EachPresetSwitchesOnItsStepsAlone) {
    for (const PresetEntry& preset : Glaciate::kModule.presets) {
        SCOPED_TRACE(ModuleKit::presetKey(preset));
        Glaciate::CFXGlaciate effect;
        std::string error;
        ASSERT_TRUE(ModuleKit::applyPreset(Glaciate::kModule, preset, effect, &error)) << error;
        std::set<int32_t> laneA, laneB;
        // A preset without state leaves both sets empty, so the loop below expects all 64 steps
        // off in both lanes. The cast from the untyped pointer holds only while Glaciate's presets
        // point it at SequencerSteps.
        if (preset.state) {
            const auto& steps = *static_cast<const Glaciate::SequencerSteps*>(preset.state);
            laneA.insert(steps.laneA.begin(), steps.laneA.end());
            laneB.insert(steps.laneB.begin(), steps.laneB.end());
        }
        for (int32_t step = 0; step < 64; ++step) {
            EXPECT_EQ(effect.sequencer().laneA[step] != 0, laneA.count(step) == 1) << "lane A step " << step;
            EXPECT_EQ(effect.sequencer().laneB[step] != 0, laneB.count(step) == 1) << "lane B step " << step;
        }
    }
}

TEST_F(GlaciatePresetSteps, AStepOutsideTheSequencerIsRefused) {
    // Steps run from 0 to 63, so 64 is the first one past the end. The valid 3 comes before it:
    // code that wrote steps while still checking them would leave lane B's step 3 on, which the
    // last check would catch.
    static constexpr int32_t kPast[] = {3, 64};
    static constexpr Glaciate::SequencerSteps kSteps{{}, kPast};
    static constexpr ModuleKit::PresetSetting kOn[] = {{"SeqOnOff", 1}};
    const PresetEntry preset{"Rhythmic", "Too Far", kOn, &kSteps};
    Glaciate::CFXGlaciate effect;
    std::string error;
    EXPECT_FALSE(ModuleKit::applyPreset(Glaciate::kModule, preset, effect, &error));
    // The message has to name the preset, so that a failure in a whole table can be traced to its
    // row.
    EXPECT_NE(error.find("Too Far"), std::string::npos) << error;
    EXPECT_EQ(effect.sequencer().laneB[3], 0) << "nothing is set before the steps are checked";
}

}  // namespace
