/*
 * Turns short step texts into gate patterns and supplies the table through which the module kit
 * creates, fills and demonstrates the effect. Applying a pattern goes from applyFactoryPattern
 * into the kit, which uses the hook in kModule to write both lanes of the effect's engine. The
 * preset files and the demo take that same path, so a change in how the text is read reaches both.
 * The pattern list is built on first use and only read afterwards; the other functions work on the
 * effect passed in or on one made for the purpose.
 */
#include "effects/chopstep/ChopstepResources.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "effects/chopstep/CFXChopstep.h"
#include "effects/chopstep/ChopstepPresetFile.h"
#include "modules/kit/ModuleKit.h"
#include "modules/kit/ShellImages.h"

namespace Chopstep {

using ModuleKit::ImagePiece;
namespace house = ModuleKit::house;

// With constinit the build fails unless the table can be initialized as a constant, so it is
// complete before any dynamic initializer runs and kModule can refer to it regardless of file
// order. The bound is written out, so another image needs a larger number here as well.
constinit const ModuleKit::ImageEntry kImages[4] = {
    ModuleKit::houseBackdrop("Background.png", kBackgroundWidth, kBackgroundHeight),
    ModuleKit::houseDial("DialFilmstrip.png", 48, 128),
    ModuleKit::houseButton("HorizDip.png", 16, 22),
    {"OnOff_Button.png", 32, 58, 2, ImagePiece::kRoundButton, {house::kPanel, house::kLit, house::kDeep, house::kLine}},
};

// A row gives category, name, parameter settings, the step text and an optional second text for
// the other lane. The settings use the ids and plain values of the parameter table, so Tresillo
// sets Length to 8 to go with the eight characters of its text. Nothing in this code compares the
// two, so change them together. Category and name form a file path: a repeated pair would write
// the same file twice, and neither may contain characters that a file name can't hold.
const std::vector<FactoryPattern>& factoryPatterns() {
    static const std::vector<FactoryPattern> patterns = {
        {"Rhythmic Simple", "Straight Eighths", {{"Speed", 3}}, "x.x.x.x.x.x.x.x.", nullptr},
        {"Rhythmic Simple", "Straight Quarters", {{"Speed", 3}}, "x...x...x...x...", nullptr},
        {"Rhythmic Simple", "Offbeat Eighths", {{"Speed", 3}}, ".x.x.x.x.x.x.x.x", nullptr},
        {"Rhythmic Simple", "Sixteenth Stream", {{"Speed", 3}, {"Gate", 0.4f}}, "xxxxxxxxxxxxxxxx", nullptr},
        {"Rhythmic Simple",
         "Half Note Breath",
         {{"Speed", 3}, {"Gate", 0.6f}, {"Contour", 0.7f}},
         "x.......x.......",
         nullptr},
        {"Rhythmic Simple", "Gallop", {{"Speed", 3}}, "x.xxx.xxx.xxx.xx", nullptr},
        {"Rhythmic Simple", "Reverse Gallop", {{"Speed", 3}}, "xx.xxx.xxx.xxx.x", nullptr},
        {"Rhythmic Simple", "Dotted Trot", {{"Speed", 3}}, "x..x..x.x..x..x.", nullptr},
        {"Rhythmic Simple", "Tresillo", {{"Speed", 4}, {"Length", 8}}, "x..x..x.", nullptr},
        {"Rhythmic Simple", "Two Step", {{"Speed", 3}}, "x.x...x.x.x...x.", nullptr},
        {"Rhythmic Simple", "Push Beat", {{"Speed", 3}}, "x..x.x..x..x.x..", nullptr},
        {"Rhythmic Simple", "Clave Son", {{"Speed", 3}}, "x..x..x...x.x...", nullptr},
        {"Rhythmic Simple", "Clave Rumba", {{"Speed", 3}}, "x..x...x..x.x...", nullptr},
        {"Rhythmic Simple", "Triplet Eighths", {{"Speed", 12}, {"Length", 12}}, "x.xx.xx.xx.x", nullptr},
        {"Rhythmic Simple", "Triplet Pulse", {{"Speed", 12}, {"Length", 12}}, "x..x..x..x..", nullptr},
        {"Rhythmic Simple", "Shuffle Eighths", {{"Speed", 3}, {"Shuffle", 0.6f}}, "x.x.x.x.x.x.x.x.", nullptr},
        {"Rhythmic Simple", "Lazy Shuffle", {{"Speed", 3}, {"Shuffle", 0.8f}}, "x.xxx.xxx.xxx.xx", nullptr},
        {"Rhythmic Simple",
         "Four Floor Gate",
         {{"Speed", 3}, {"Gate", 0.3f}, {"Contour", 0.8f}},
         "x...x...x...x...",
         nullptr},
        {"Rhythmic Simple", "Short Stabs", {{"Speed", 3}, {"Gate", 0}, {"Decay", 0.3f}}, "x.x.x.x.x.x.x.x.", nullptr},
        {"Rhythmic Simple", "Long Stabs", {{"Speed", 3}, {"Decay", 0.6f}}, "x.x.x.x.x.x.x.x.", nullptr},
        {"Rhythmic Simple", "Accent One", {{"Speed", 3}}, "x4x4x4x4x4x4x4x4", nullptr},
        {"Rhythmic Simple", "Accent Three", {{"Speed", 3}}, "4x44x44x44x44x4x", nullptr},
        {"Rhythmic Simple", "Skip A Beat", {{"Speed", 3}}, "x.x.x.x.x.x.....", nullptr},
        {"Rhythmic Simple", "Stop And Go", {{"Speed", 3}}, "xxxxxxxx........", nullptr},
        {"Rhythmic Simple", "Quarter Eighth", {{"Speed", 3}}, "x...x.x.x...x.x.", nullptr},
        {"Rhythmic Simple", "Thirty Second Roll", {{"Length", 32}}, "x.x.x.x.x.x.x.x.xxxxxxxxxxxxxxxx", nullptr},
        {"Rhythmic Simple", "Dotted Eighths", {{"Speed", 3}}, "x..x..x..x..x..x", nullptr},
        {"Rhythmic Simple", "Simple Syncope", {{"Speed", 3}}, ".x..x..x.x..x..x", nullptr},
        {"Rhythmic Complex", "Three Over Four", {{"Speed", 3}, {"Length", 24}}, "x..x..x..x..x..x..x..x..", nullptr},
        {"Rhythmic Complex", "Five In Eight", {{"Speed", 3}, {"Shuffle", 0.3f}}, "x.x.xx.x.x.xx.x.", nullptr},
        {"Rhythmic Complex", "Broken Grid", {{"Length", 32}}, "x.x..x.xx..x.x..x..x.x.xx.x..x..", nullptr},
        {"Rhythmic Complex", "Polymeter Seven", {{"Speed", 3}, {"Length", 7}}, "x..x.x.", nullptr},
        {"Rhythmic Complex", "Polymeter Nine", {{"Speed", 3}, {"Length", 9}}, "x.x..x.x.", nullptr},
        {"Rhythmic Complex", "Polymeter Eleven", {{"Speed", 3}, {"Length", 11}}, "x..x.x..x.x", nullptr},
        {"Rhythmic Complex", "Stutter Break", {}, "x.x.x.xxxxxxx.x.", nullptr},
        {"Rhythmic Complex", "Ghost Notes", {{"Speed", 3}}, "x2x.2x2.x2.2x.2.", nullptr},
        {"Rhythmic Complex", "Accent Shift", {{"Speed", 3}}, "x35x35x35x35x35x", nullptr},
        {"Rhythmic Complex", "Syncopated Levels", {{"Speed", 3}}, "x.6.x8.5.x.7x.6.", nullptr},
        {"Rhythmic Complex", "Afro Bell", {{"Speed", 12}, {"Length", 12}}, "x.x.xx.x.x.x", nullptr},
        {"Rhythmic Complex", "Bossa Gate", {{"Speed", 3}}, "x..x..x...x..x..", nullptr},
        {"Rhythmic Complex", "Samba Drive", {{"Speed", 3}}, "x.xxx.xx.xx.x.xx", nullptr},
        {"Rhythmic Complex", "Garage Skip", {{"Speed", 3}, {"Shuffle", 0.7f}}, "x..x.x..x..x.x..", nullptr},
        {"Rhythmic Complex", "Dembow", {{"Speed", 3}}, "x..x..x.x..x..x.", nullptr},
        {"Rhythmic Complex", "Odd Accents", {{"Speed", 3}}, "x4x44x4x44x4x4x4", nullptr},
        {"Rhythmic Complex", "Tumbling", {{"Speed", 3}}, "x.x.x6x54x3.2.x.", nullptr},
        {"Rhythmic Complex", "Half Time Chop", {{"Speed", 3}}, "x.....x.x..x....", nullptr},
        {"Rhythmic Complex", "Double Time Chop", {}, "x.xxx.x.x.xxx.xx", nullptr},
        {"Rhythmic Complex", "Jungle Cut", {{"Length", 32}}, "x.x..x.x..x.xx.x.x..x.x..x..x.x.", nullptr},
        {"Rhythmic Complex", "Cross Stereo", {{"Speed", 3}, {"Mode", 1}}, "x.x..x.x..x.x..x", ".x..x.x..x.x..x."},
        {"Rhythmic Complex", "Stereo Interlock", {{"Speed", 3}, {"Mode", 1}}, "x..x..x..x..x..x", ".xx.xx.xx.xx.xx."},
        {"Rhythmic Complex",
         "Stereo Offsets",
         {{"Speed", 3}, {"Mode", 1}, {"Width", 0.8f}},
         "x.x.x.x.x.x.x.x.",
         "..x.x.x.x.x.x.x."},
        {"Rhythmic Complex",
         "Dotted Cross",
         {{"Speed", 19}, {"Length", 12}, {"Mode", 1}},
         "x..x..x..x..",
         "..x..x..x..x"},
        {"Rhythmic Complex",
         "Triplet Lattice",
         {{"Speed", 11}, {"Length", 12}, {"Mode", 1}},
         "x.xx.x.xx.x.",
         ".x.xx.x.xx.x"},
        {"Rhythmic Complex", "Nervous", {{"Length", 32}, {"Gate", 0.5f}}, "xx.x.xxx..x.x.xx.xx.x..x.xxx.x.x", nullptr},
        {"Rhythmic Complex", "Limp", {{"Speed", 3}, {"Length", 14}}, "x..x.x..x..x.x", nullptr},
        {"Rhythmic Complex", "Round Robin", {{"Speed", 3}}, "x654x654x654x654", nullptr},
        {"Rhythmic Complex", "Ratchet", {{"Shuffle", 0.4f}}, "x.x.x.xxxx.x.xxx", nullptr},
        {"Rhythmic Swelling", "Rising Quarters", {{"Speed", 3}, {"Contour", 0.5f}}, "2=======x=======", nullptr},
        {"Rhythmic Swelling", "Swell In Two", {{"Speed", 3}, {"Contour", 0.3f}}, "1=2=3=4=5=6=7=8=", nullptr},
        {"Rhythmic Swelling", "Ramp Up Eighths", {{"Speed", 3}}, "1.2.3.4.5.6.7.8.", nullptr},
        {"Rhythmic Swelling", "Ramp Down Eighths", {{"Speed", 3}}, "x.8.7.6.5.4.3.2.", nullptr},
        {"Rhythmic Swelling", "Crescendo Sixteenths", {{"Speed", 3}, {"Gate", 0.7f}}, "123456789xxxxxxx", nullptr},
        {"Rhythmic Swelling", "Diminuendo Sixteenths", {{"Speed", 3}, {"Gate", 0.7f}}, "xxxxxxx987654321", nullptr},
        {"Rhythmic Swelling", "Breathing Bar", {{"Speed", 3}, {"Contour", 0.2f}}, "2345678xx8765432", nullptr},
        {"Rhythmic Swelling", "Soft Pulse", {{"Speed", 3}, {"Contour", 0}}, "x.x.x.x.x.x.x.x.", nullptr},
        {"Rhythmic Swelling",
         "Soft Quarters",
         {{"Speed", 3}, {"Decay", 0.4f}, {"Contour", 0.1f}},
         "x...x...x...x...",
         nullptr},
        {"Rhythmic Swelling", "Slow Swell", {{"Speed", 4}, {"Length", 15}, {"Contour", 0}}, "x=======.......", nullptr},
        {"Rhythmic Swelling", "Wave Eighths", {{"Speed", 3}, {"Contour", 0.4f}}, "3579x9753579x975", nullptr},
        {"Rhythmic Swelling", "Tide", {{"Contour", 0.3f}}, "2=4=6=8=x=8=6=4=", nullptr},
        {"Rhythmic Swelling",
         "Tidal Stereo",
         {{"Speed", 3}, {"Mode", 1}, {"Contour", 0.4f}},
         "2468x8642468x864",
         "x8642468x8642468"},
        {"Rhythmic Swelling", "Bloom", {{"Speed", 4}, {"Decay", 0.5f}, {"Contour", 0.2f}}, "1=======9=======", nullptr},
        {"Rhythmic Swelling", "Pad Pump", {{"Speed", 3}, {"Contour", 0.3f}}, "5=x=5=x=5=x=5=x=", nullptr},
        {"Rhythmic Swelling",
         "Gentle Decay",
         {{"Speed", 3}, {"Decay", 0.8f}, {"Contour", 0.6f}},
         "x.x.x.x.x.x.x.x.",
         nullptr},
        {"Rhythmic Swelling", "Long Decay Quarters", {{"Speed", 3}, {"Decay", 1}}, "x...x...x...x...", nullptr},
        {"Rhythmic Swelling",
         "Swell Triplets",
         {{"Speed", 12}, {"Length", 12}, {"Contour", 0.3f}},
         "369369369369",
         nullptr},
        {"Rhythmic Swelling", "Rising Stairs", {{"Speed", 3}, {"Contour", 0.5f}}, "1122334455667788", nullptr},
        {"Rhythmic Swelling", "Falling Stairs", {{"Speed", 3}, {"Contour", 0.5f}}, "8877665544332211", nullptr},
        {"Rhythmic Swelling",
         "Crest",
         {{"Speed", 11}, {"Length", 24}, {"Contour", 0.4f}},
         "12345678x8765432x8765432",
         nullptr},
        {"Rhythmic Swelling",
         "Undertow",
         {{"Speed", 3}, {"Contour", 0.2f}, {"Width", 0.6f}},
         "x=5=x=5=x=5=x=5=",
         nullptr},
        {"Rhythmic Swelling",
         "Drift Stereo",
         {{"Speed", 3}, {"Mode", 1}, {"Contour", 0.2f}},
         "x=====..3=====..",
         "3=====..x=====.."},
        {"Rhythmic Swelling",
         "Rolling Fog",
         {{"Speed", 3}, {"Decay", 0.3f}, {"Contour", 0.1f}},
         "5.6.7.8.x.8.7.6.",
         nullptr},
        {"Rhythmic Swelling",
         "Soft Gallop",
         {{"Speed", 3}, {"Decay", 0.4f}, {"Contour", 0.3f}},
         "x.xx.xx.xx.xx.xx",
         nullptr},
        {"Rhythmic Swelling",
         "Sunrise",
         {{"Length", 32}, {"Contour", 0.1f}},
         "1===2===4===8===x===============",
         nullptr},
        {"Sidechain", "Classic Pump", {{"Length", 32}, {"Contour", 0.5f}}, "1=3=6=x=1=3=6=x=1=3=6=x=1=3=6=x=", nullptr},
        {"Sidechain", "Quarter Duck", {{"Speed", 3}, {"Contour", 0.5f}}, "2=5=x=x=2=5=x=x=", nullptr},
        {"Sidechain", "Hard Duck", {{"Speed", 3}}, ".3x=.3x=.3x=.3x=", nullptr},
        {"Sidechain", "Soft Duck", {{"Speed", 3}, {"Contour", 0.2f}}, "3=6=9=x=3=6=9=x=", nullptr},
        {"Sidechain", "Deep Pump", {{"Speed", 3}, {"Contour", 0.4f}, {"Mix", 0.9f}}, "1=2=5=x=1=2=5=x=", nullptr},
        {"Sidechain", "Light Pump", {{"Speed", 3}, {"Contour", 0.4f}}, "6=8=x=x=6=8=x=x=", nullptr},
        {"Sidechain", "Eighth Pump", {{"Contour", 0.5f}}, "2=x=2=x=2=x=2=x=", nullptr},
        {"Sidechain", "Half Bar Pump", {{"Speed", 3}, {"Contour", 0.4f}}, "1=2=3=5=7=9=x=x=", nullptr},
        {"Sidechain", "Fast Release", {{"Speed", 3}, {"Contour", 0.7f}}, "1x==1x==1x==1x==", nullptr},
        {"Sidechain", "Slow Release", {{"Speed", 1}, {"Contour", 0.4f}}, "1=2=3=4=5=6=7=x=", nullptr},
        {"Sidechain", "Triplet Pump", {{"Speed", 11}, {"Length", 12}, {"Contour", 0.5f}}, "2=6=x=2=6=x=", nullptr},
        {"Sidechain", "Offbeat Pump", {{"Speed", 3}, {"Contour", 0.5f}}, "x=x=1=5=x=x=1=5=", nullptr},
        {"Sidechain",
         "Stereo Pump",
         {{"Speed", 3}, {"Mode", 1}, {"Contour", 0.5f}},
         "1=4=8=x=1=4=8=x=",
         "4=8=x=1=4=8=x=1="},
        {"Sidechain",
         "Wide Pump",
         {{"Speed", 3}, {"Mode", 1}, {"Contour", 0.5f}, {"Width", 0.3f}},
         "1=4=8=x=1=4=8=x=",
         "1=4=8=x=1=4=8=x="},
        {"Sidechain", "Gated Pump", {{"Speed", 3}, {"Contour", 0.6f}}, "1=5=x.x.1=5=x.x.", nullptr},
        {"Sidechain",
         "Shuffle Pump",
         {{"Speed", 3}, {"Contour", 0.5f}, {"Shuffle", 0.5f}},
         "2=6=x=x=2=6=x=x=",
         nullptr},
        {"Sidechain", "Parallel Pump", {{"Speed", 3}, {"Contour", 0.5f}, {"Mix", 0.5f}}, "1=3=6=x=1=3=6=x=", nullptr},
        {"Special FX", "Stutter 64", {{"Speed", 1}, {"Gate", 0.5f}}, "x.x.x.x.x.x.x.x.", nullptr},
        {"Special FX",
         "Stutter 128",
         {{"Speed", 0}, {"Length", 32}, {"Gate", 0.5f}},
         "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.",
         nullptr},
        {"Special FX", "Buzz", {{"Speed", 8}, {"Gate", 0.2f}}, "xxxxxxxxxxxxxxxx", nullptr},
        {"Special FX", "Tape Stop Gate", {{"Decay", 0.5f}}, "xxxx.xxx..xx...x", nullptr},
        {"Special FX", "Glitch A", {{"Speed", 1}, {"Length", 32}}, "x.xx..x.x...xx.xxx.x..x....x.x.x", nullptr},
        {"Special FX", "Glitch B", {{"Speed", 10}, {"Gate", 0.3f}}, "xx..x.x.xxx...x.", nullptr},
        {"Special FX", "Morse", {{"Length", 32}}, "x.x.x...xxx.xxx.xxx...x.x.x.....", nullptr},
        {"Special FX", "Helicopter", {{"Speed", 9}, {"Contour", 0.8f}}, "x.x.x.x.x.x.x.x.", nullptr},
        {"Special FX", "Ping Pong", {{"Speed", 3}, {"Mode", 1}}, "x.x.x.x.x.x.x.x.", ".x.x.x.x.x.x.x.x"},
        {"Special FX", "Ping Pong Fast", {{"Speed", 1}, {"Mode", 1}}, "x.x.x.x.x.x.x.x.", ".x.x.x.x.x.x.x.x"},
        {"Special FX", "Stereo Scatter", {{"Mode", 1}}, "x..x.x...x..xx..", ".x...x.x..x...xx"},
        {"Special FX", "Rotor", {{"Speed", 1}, {"Mode", 1}}, "x6x6x6x6x6x6x6x6", "6x6x6x6x6x6x6x6x"},
        {"Special FX", "Blink", {{"Gate", 0}}, "x...............", nullptr},
        {"Special FX", "Dropouts", {{"Speed", 3}}, "xxxxxxx.xxxxx.xx", nullptr},
        {"Special FX", "Half Mute", {{"Speed", 6}, {"Length", 2}}, "x.", nullptr},
        {"Special FX", "Bar Mute", {{"Speed", 7}, {"Length", 2}}, "x.", nullptr},
        {"Special FX", "Dotted Echoes", {{"Speed", 19}, {"Decay", 0.4f}}, "x86421..........", nullptr},
        {"SusLead Accents", "Lead Accents", {{"Speed", 3}, {"Contour", 0.6f}}, "x=5=5=5=x=5=5=5=", nullptr},
        {"SusLead Accents",
         "Held Notes",
         {{"Speed", 3}, {"Decay", 0.2f}, {"Contour", 0.5f}},
         "x=======x=======",
         nullptr},
        {"SusLead Accents", "Sustain Kicks", {{"Speed", 3}, {"Contour", 0.4f}}, "x=4=4=4=x=4=4=4=", nullptr},
        {"SusLead Accents", "Accent Two And Four", {{"Speed", 3}, {"Contour", 0.5f}}, "5=5=x=5=5=5=x=5=", nullptr},
        {"SusLead Accents", "Offbeat Accents", {{"Speed", 3}, {"Contour", 0.5f}}, "4=x=4=x=4=x=4=x=", nullptr},
        {"SusLead Accents", "Dotted Accents", {{"Speed", 3}, {"Contour", 0.5f}}, "x=4=4x=4=4x=4=4=", nullptr},
        {"SusLead Accents",
         "Triplet Accents",
         {{"Speed", 12}, {"Length", 12}, {"Contour", 0.5f}},
         "x=44x=44x=44",
         nullptr},
        {"SusLead Accents",
         "Stereo Accents",
         {{"Speed", 3}, {"Mode", 1}, {"Contour", 0.5f}},
         "x=4=4=4=x=4=4=4=",
         "4=4=x=4=4=4=x=4="},
        {"SusLead Accents",
         "Wide Accents",
         {{"Speed", 3}, {"Mode", 1}, {"Contour", 0.5f}, {"Width", 0.7f}},
         "x=5=5=5=5=5=x=5=",
         "5=5=x=5=5=5=5=5="},
        {"SusLead Accents", "Soft Swells", {{"Speed", 3}, {"Contour", 0.2f}}, "3=6=x=6=3=6=x=6=", nullptr},
        {"SusLead Accents", "Rising Lead", {{"Contour", 0.4f}}, "3=4=5=6=7=8=9=x=", nullptr},
        {"SusLead Accents",
         "Sparse Accents",
         {{"Length", 32}, {"Contour", 0.5f}},
         "x=======4=======5=======4=======",
         nullptr},
        {"SusLead Accents",
         "Shuffle Accents",
         {{"Speed", 3}, {"Contour", 0.5f}, {"Shuffle", 0.5f}},
         "x=5=5=x=5=x=5=5=",
         nullptr},
        {"SusLead Accents",
         "Gated Lead",
         {{"Speed", 3}, {"Gate", 0.8f}, {"Contour", 0.6f}},
         "x=.x=.x=.x=.x=.x",
         nullptr},
        {"SusLead Accents",
         "Deep Accents",
         {{"Speed", 3}, {"Contour", 0.3f}, {"Mix", 0.85f}},
         "x=2=2=2=x=2=2=2=",
         nullptr},
    };
    // The list is a local static, made on the first call and kept until the program ends. Pointers
    // to its rows, such as the one applyFactoryPattern hands to the kit, therefore stay valid as
    // long as nobody modifies the vector.
    return patterns;
}

// The result is a relative path with forward slashes: Classic Pump in the Sidechain category gives
// "Presets/Sidechain/Classic Pump" plus the preset extension. It serves both as the entry's name
// and as the file's place under the output folder, so the two can't drift apart.
std::string factoryPatternEntry(const FactoryPattern& pattern) {
    return std::string("Presets/") + pattern.category + "/" + pattern.name + CFXChopstep::kPresetExtension;
}

namespace {

// One lane from its step text; false for a text that is not one.
bool writeLane(CGateEngine& engine, int32_t lane, const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    // A null text counts as length 0 and is refused like an empty one. These checks come before
    // the first setStep, so a text that fails here leaves the lane untouched. A leading '=' has no
    // step before it to extend, and refusing it also keeps i - 1 from becoming -1 in the loop.
    if (n < 1 || n > 32 || text[0] == '=') return false;
    // Index of the latest step that set its own level, from which the '=' steps after it take
    // theirs. In "3=6=" it is 0 during the first two steps and 2 during the last two.
    int32_t head = 0;
    // Runs over the whole lane and not just the text, so steps left over from an earlier pattern
    // are switched off: with the eight characters of "x..x..x." every step from 8 on gets on = 0.
    // A text refused partway has already replaced the steps before the bad character, so after
    // false the caller can't assume the lane is unchanged.
    for (int32_t i = 0; i < kMaxSteps; ++i) {
        GateStep step;
        step.on = 0;
        if (i < int32_t(n)) {
            const char c = text[i];
            if (c == '=') {
                // The step before was stored in the previous round, so it can be read back here.
                // This is a local copy, and the link set on it reaches the engine only through the
                // setStep call below. Extending an off step is refused, so ".=" fails at step 1.
                GateStep before = engine.getStep(lane, i - 1);
                if (!before.on) return false;
                // The link sits on the earlier step of a joined pair. In "2===" steps 0, 1 and 2
                // are linked one after another as their successors are read, while step 3 gets no
                // link because no '=' follows it.
                before.link = 1;
                engine.setStep(lane, i - 1, before);
                step.on = 1;
                // Every step of a run carries the level of its head, so "2===" gives four steps at
                // 0.2.
                step.level = step.chainLevel = engine.getStep(lane, head).level;
            } else if (c == 'x' || (c >= '1' && c <= '9')) {
                // A level character starts a new run even directly after an '='. In "x=5=" step 2
                // becomes the head, so step 3 takes 0.5, and step 1 is not linked to step 2.
                head = i;
                step.on = 1;
                // An 'x' is full level and a digit is tenths of it: '4' gives 0.1 * 4 = 0.4. '0'
                // is not in the accepted range, so it makes the whole text fail; a silent step is
                // written as '.'.
                step.level = step.chainLevel = c == 'x' ? 1.0f : 0.1f * float(c - '0');
            } else if (c != '.') {
                return false;
            }
        }
        engine.setStep(lane, i, step);
    }
    return true;
}

// The kit's apply hook: the lanes of the pattern a preset entry points at.
bool applySteps(const ModuleKit::PresetEntry& preset, CInsertFX& effect) {
    // The state is an untyped pointer, so this cast is right only if the entry points at a
    // FactoryPattern, as the one built in applyFactoryPattern does. The effect is cast without a
    // run-time check as well, so the hook must be given a CFXChopstep, which is the type kModule
    // creates.
    const auto* pattern = static_cast<const FactoryPattern*>(preset.state);
    CGateEngine* engine = static_cast<CFXChopstep&>(effect).findGateEngine();
    if (!pattern || !engine) return false;
    // Without a right text both lanes get the same steps, so lane 2 never keeps those of an
    // earlier pattern after a successful call. If the first text is refused, the && leaves lane 2
    // unwritten; if the second is refused, lane 1 has already changed.
    return writeLane(*engine, kLane1, pattern->steps) &&
           writeLane(*engine, kLane2, pattern->stepsRight ? pattern->stepsRight : pattern->steps);
}

// The caller becomes the sole owner. The sample rate is set before any pattern is applied, so all
// the files start from an effect in the same condition.
std::unique_ptr<CFXChopstep> freshEffect() {
    auto effect = std::make_unique<CFXChopstep>();
    effect->setSampleRate(44100.0f);
    return effect;
}

bool writePatternFile(CFXChopstep& effect, const std::filesystem::path& file) {
    std::error_code error;
    // The return value is no use as a test, because it is false when the folders already exist.
    // The error code tells a real failure apart from that, and this overload reports file system
    // errors there instead of throwing.
    std::filesystem::create_directories(file.parent_path(), error);
    CFXChopstepSinglePresetFile writer;
    return !error && writer.write(&effect, file.c_str()) == 1;
}

// Each factory pattern on a fresh effect, and a fresh effect's own pattern.
bool writePatternFiles(const char* folder, std::vector<ModuleKit::ExtraEntry>& entries) {
    const std::filesystem::path root(folder);
    // Stops at the first pattern that can't be applied or written. Files and entries made up to
    // then remain, so on false the caller may hold a partial list.
    for (const FactoryPattern& pattern : factoryPatterns()) {
        // Each pattern gets its own effect because a row names only some of the parameters. On a
        // shared one, the Gate of 0.4 from Sixteenth Stream could still be there for the next row,
        // which doesn't mention Gate.
        auto effect = freshEffect();
        const std::string name = factoryPatternEntry(pattern);
        // The pattern has to be applied before the file is written, because the writer saves
        // whatever the effect holds at that moment; the || keeps this order and skips the writing
        // if applying failed.
        if (!applyFactoryPattern(pattern, *effect) || !writePatternFile(*effect, root / name)) return false;
        // Added only after the file has been written, so an entry always pairs the name with a
        // file on disk that was completed.
        entries.push_back({name, (root / name).string()});
    }
    // No pattern is applied to this one, so the default file follows any change to the steps a
    // newly made effect starts with.
    auto effect = freshEffect();
    if (!writePatternFile(*effect, root / kDefaultPatternEntry)) return false;
    entries.push_back({kDefaultPatternEntry, (root / kDefaultPatternEntry).string()});
    return true;
}

// The audio, the sample rate and the extra entries are ignored: the demo needs only the pattern.
// The effect is cast without a check, so it has to be a CFXChopstep.
bool prepareDemo(CInsertFX& effect, std::span<const float>, double, std::span<const ModuleKit::ExtraEntry>) {
    // Only the name is compared, not the category, so if two categories shared this name the
    // earlier row would be used.
    for (const FactoryPattern& pattern : factoryPatterns())
        if (std::strcmp(pattern.name, kDemoPattern) == 0)
            return applyFactoryPattern(pattern, static_cast<CFXChopstep&>(effect));
    // Reached when no row has the demo's name, so renaming that pattern makes the preparation fail
    // unless kDemoPattern is changed too.
    return false;
}

// The pad ducked just after each beat (every 0.5 s at 120 BPM) against just before the next.
constexpr ModuleKit::DemoCheck kDemoChecks[] = {
    {"the pad pumping on the beat",
     ModuleKit::DemoMeasure::kLevel,
     {.from = 0.55, .to = 8.0, .every = 0.5, .length = 0.1},
     -ModuleKit::kNoLimit,
     -8.0,
     {.from = 0.9, .to = 8.0, .every = 0.5, .length = 0.1}},
};

}  // namespace

// Used for the preset files and the demo alike. The effect may be partly changed when the result
// is false, since a step text can be refused after earlier steps were written.
bool applyFactoryPattern(const FactoryPattern& pattern, CFXChopstep& effect, std::string* error) {
    // The last member takes the pattern's own address, which is how applySteps gets back to the
    // step texts. The entry is local, so it is valid only during the call below.
    const ModuleKit::PresetEntry preset{pattern.category, pattern.name, pattern.settings, &pattern};
    const bool applied = ModuleKit::applyPreset(kModule, preset, effect, error);
    // Runs after failure too, because some steps may have changed by then and the editor would
    // otherwise still show the old ones.
    effect.refreshEditor();
    return applied;
}

constinit const ModuleKit::ModuleEntry kModule = {
    .pluginName = "QOR Chopstep",
    .uniqueId = 0x51637370 /* 'Qcsp' */,
    .create = &ModuleKit::makeEffect<CFXChopstep>,
    .images = kImages,
    .applyState = &applySteps,
    .writeExtraEntries = &writePatternFiles,
    .demo = {.signal = ModuleKit::DemoSignal::kPad, .prepare = &prepareDemo, .checks = kDemoChecks}};

}  // namespace Chopstep
