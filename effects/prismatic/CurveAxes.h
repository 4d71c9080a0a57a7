// The axes the curve editors and the analyser share: frequency from 20 Hz to
// 22050 Hz in steps of 2 %, level from +24 dB at the top through 0 dB in the
// middle to -48 dB at the bottom.
#pragma once

namespace Prismatic::Axes {

constexpr float kMinHz = 20.0f;
constexpr float kMaxHz = 22050.0f;
constexpr float kLn102 = 0.01980261f;  // ln 1.02 in single precision
constexpr float kTopDb = 24.0f;
constexpr float kBottomDb = -48.0f;
constexpr float kSilenceDb = -90.0f;

// Steps of 2 % from x / 10.
float log102(float x);
// The span of the frequency axis in steps.
float span();
// f at position x of width w, and its inverse.
float frequencyAt(double x, double w);
double positionOf(float hz, double w);
// A level's height above the middle in half heights, within -1..1.
float levelToUnit(float db);
// The level a pointer height gives on a plot from top over height: +24 at
// the top, 0 in the middle, -48 at the bottom; unsnapped.
float levelAt(double y, double top, double height);
// |level| below 1 as 0.
inline float snapToZero(float db) { return db > -1.0f && db < 1.0f ? 0.0f : db; }
// The smooth step (1 - cos(pi t)) / 2 from the shared 65535-entry table; t held to 0..1.
float cosineStep(float t);

}  // namespace Prismatic::Axes
