// The Glaciate module's artwork: each image's name and pixel size, shared by
// the program that draws them and the tests that read them back.
#pragma once

namespace GlaciateArtwork {

struct Image {
    const char* name;
    int width;
    int height;
    int frames;  // stacked vertically, each height / frames pixels high
};

// Background height: the layout's reset button ends at 424 and the read-out
// line sits 32 pixels above the bottom.
constexpr int kBackgroundWidth = 700;
constexpr int kBackgroundHeight = 470;

inline constexpr Image kImages[] = {
    {"Background.png", kBackgroundWidth, kBackgroundHeight, 1},
    {"Syspage.png", kBackgroundWidth, kBackgroundHeight, 1},
    {"VU_Left.png", 24, 147, 1},
    {"VU_Right.png", 24, 147, 1},
    {"VU_Limiter_GR.png", 10, 46, 1},
    {"GainDialsFilmstrip.png", 48, 48 * 128, 128},
    {"BypassButton.png", 107, 98, 2},
    {"LimiterButton.png", 107, 98, 2},
    {"Zahnrad.png", 41, 84, 2},
    {"ArrowLeftBig.png", 19, 21, 1},
    {"ArrowRightBig.png", 19, 21, 1},
    {"ArrowDownBig.png", 19, 21, 1},
    {"ButtonUpdateCheck.png", 90, 98, 2},
    {"ButtonSupport.png", 90, 98, 2},
    {"NormalDial.png", 40, 40 * 65, 65},
    {"BigDial.png", 80, 80 * 65, 65},
    {"DialFilmstrip.png", 48, 48 * 128, 128},
    {"StopButton.png", 110, 220, 2},
    {"ButtonReset.png", 110, 98, 2},
    {"SegmentFont.png", 15 * 12, 24, 1},
};

}  // namespace GlaciateArtwork
