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

// The shell's bypass and limiter buttons show frames 49 pixels high.
constexpr int32_t kShellButtonFrameHeight = 49;
// The preset browser's three arrows side by side in the 38 pixels right of the
// name, centred in its 21-pixel row, the last one clear of the bypass button's
// outline: each state 11 x 13.
constexpr int32_t kShellArrowWidth = 11;
constexpr int32_t kShellArrowStateHeight = 13;

inline constexpr ImageEntry kShellImages[] = {
    {"Syspage.png", 700, 470, 1, ImagePiece::kBackdrop,
     {house::kPanel, house::kDeep, house::kLine, house::kReadout}},
    {"VU_Left.png", 24, 147, 1, ImagePiece::kMeter, {house::kMeterTop, house::kMeterBottom}},
    {"VU_Right.png", 24, 147, 1, ImagePiece::kMeter, {house::kMeterTop, house::kMeterBottom}},
    {"VU_Limiter_GR.png", 10, 46, 1, ImagePiece::kReductionMeter, {house::kMeterTop, house::kMeterBottom}},
    {"GainDialsFilmstrip.png", 48, 48 * 128, 128, ImagePiece::kDial,
     {house::kIce, house::kPanel, house::kWhite, house::kRim}},
    {"BypassButton.png", 107, 2 * kShellButtonFrameHeight, 2, ImagePiece::kButton,
     {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"LimiterButton.png", 107, 2 * kShellButtonFrameHeight, 2, ImagePiece::kButton,
     {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"Zahnrad.png", 41, 84, 2, ImagePiece::kGear, {house::kIce, house::kLit, house::kDeep}},
    {"ArrowLeftBig.png", kShellArrowWidth, 2 * kShellArrowStateHeight, 2, ImagePiece::kArrowLeft, {house::kIce}},
    {"ArrowRightBig.png", kShellArrowWidth, 2 * kShellArrowStateHeight, 2, ImagePiece::kArrowRight, {house::kIce}},
    {"ArrowDownBig.png", kShellArrowWidth, 2 * kShellArrowStateHeight, 2, ImagePiece::kArrowDown, {house::kIce}},
    {"ButtonUpdateCheck.png", 90, 98, 2, ImagePiece::kButton,
     {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"ButtonSupport.png", 90, 98, 2, ImagePiece::kButton,
     {house::kButtonOff, house::kLit, house::kPanel, house::kLine}},
    {"NormalDial.png", 40, 40 * 65, 65, ImagePiece::kDial, {house::kIce, house::kPanel, house::kWhite, house::kRim}},
    {"BigDial.png", 140, 140 * 128, 128, ImagePiece::kDial, {house::kIce, house::kPanel, house::kWhite, house::kRim}},
};

}  // namespace ModuleKit
