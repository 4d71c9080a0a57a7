// The images every module's pack holds for the editor shell and the generic
// editor, drawn once for all by the artwork maker in the house colours, which
// effects may use for their own images too.
#pragma once
#include "modules/kit/ModuleEntry.h"

namespace ModuleKit {

namespace house {
inline constexpr Rgba kPanel{34, 52, 72, 255};
inline constexpr Rgba kDeep{18, 30, 46, 255};
inline constexpr Rgba kIce{168, 214, 240, 255};
inline constexpr Rgba kLit{120, 230, 255, 255};
inline constexpr Rgba kLine{90, 130, 160, 255};
inline constexpr Rgba kRim{20, 30, 40, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kReadout{10, 16, 24, 255};
inline constexpr Rgba kButtonOff{70, 100, 124, 255};
inline constexpr Rgba kMeterTop{255, 60, 40, 255};
inline constexpr Rgba kMeterBottom{80, 230, 240, 255};
}  // namespace house

// Images in the house colours: a backdrop, a filmstrip of `frames` square dial
// frames, and a button's two states of `frameHeight` pixels each, lit in `on`.
constexpr ImageEntry houseBackdrop(const char* name, int32_t width, int32_t height) {
    return {
        name, width, height, 1, ImagePiece::kBackdrop, {house::kPanel, house::kDeep, house::kLine, house::kReadout}};
}
constexpr ImageEntry houseDial(const char* name, int32_t size, int32_t frames) {
    return {
        name, size, size * frames, frames, ImagePiece::kDial, {house::kIce, house::kPanel, house::kWhite, house::kRim}};
}
constexpr ImageEntry houseButton(const char* name, int32_t width, int32_t frameHeight, Rgba on = house::kLit) {
    return {name, width, 2 * frameHeight, 2, ImagePiece::kButton, {house::kButtonOff, on, house::kPanel, house::kLine}};
}

// The shell's bypass and limiter buttons show frames 49 pixels high.
constexpr int32_t kShellButtonFrameHeight = 49;
// The preset browser's three arrows side by side in the 38 pixels right of the
// name, centred in its 21-pixel row, the last one clear of the bypass button's
// outline: each state 11 x 13.
constexpr int32_t kShellArrowWidth = 11;
constexpr int32_t kShellArrowStateHeight = 13;

inline constexpr ImageEntry kShellImages[] = {
    houseBackdrop("Syspage.png", 700, 470),
    {"VU_Left.png", 24, 147, 1, ImagePiece::kMeter, {house::kMeterTop, house::kMeterBottom}},
    {"VU_Right.png", 24, 147, 1, ImagePiece::kMeter, {house::kMeterTop, house::kMeterBottom}},
    {"VU_Limiter_GR.png", 10, 46, 1, ImagePiece::kReductionMeter, {house::kMeterTop, house::kMeterBottom}},
    houseDial("GainDialsFilmstrip.png", 48, 128),
    houseButton("BypassButton.png", 107, kShellButtonFrameHeight),
    houseButton("LimiterButton.png", 107, kShellButtonFrameHeight),
    {"Zahnrad.png", 41, 84, 2, ImagePiece::kGear, {house::kIce, house::kLit, house::kDeep}},
    {"ArrowLeftBig.png", kShellArrowWidth, 2 * kShellArrowStateHeight, 2, ImagePiece::kArrowLeft, {house::kIce}},
    {"ArrowRightBig.png", kShellArrowWidth, 2 * kShellArrowStateHeight, 2, ImagePiece::kArrowRight, {house::kIce}},
    {"ArrowDownBig.png", kShellArrowWidth, 2 * kShellArrowStateHeight, 2, ImagePiece::kArrowDown, {house::kIce}},
    houseButton("ButtonUpdateCheck.png", 90, 49),
    houseButton("ButtonSupport.png", 90, 49),
    houseDial("NormalDial.png", 40, 65),
    houseDial("BigDial.png", 140, 128),
};

}  // namespace ModuleKit
