// What an effect gives the module kit: its identity, the images and factory
// presets its pack holds beyond the shell's, and optional hooks. Each effect
// defines one ModuleEntry beside its code, as plain constant data, and its
// module hooks with QOR_MODULE_HOOKS.
#pragma once
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

class CInsertFX;

namespace ModuleKit {

struct Rgba {
    uint8_t r, g, b, a;
};

// The drawing pieces of the artwork maker. The colours an image entry gives
// mean, per piece:
enum class ImagePiece : int32_t {
    kBackdrop,     // editor background with the shell's header bar and read-out strip:
                   // body top, body bottom, outline, read-out strip
    kPanel,        // gradient panel: top, bottom, outline (none when transparent)
    kDial,         // knob film strip sweeping 270 degrees over its frames:
                   // highlight, body, indicator, rim
    kButton,       // button whose frames light up in turn: off face, on face, shade, outline
    kRoundButton,  // round button with a square mark, off and on: off, on, shade, outline
    kGear,         // gear, off and on: off, on, hub
    kArrowLeft,    // arrow, normal state above the pressed one: fill
    kArrowRight,
    kArrowDown,
    kMeter,           // LED rows every 5 pixels: top row, bottom row
    kReductionMeter,  // LED rows every pixel: top row, bottom row
    kSegmentFont,     // digits 0 to 9, a blank cell and a separator side by side: glyphs
    kCellRow,         // per frame a row of as many cells as frames, the frame's cell lit:
                      // off face, on face, shade, outline
    kLock,            // padlock: body, shackle
};

struct ImageEntry {
    const char* name;  // entry name in the pack, "<name>.png"
    int32_t width;
    int32_t height;  // of the whole strip
    int32_t frames;  // stacked vertically, each height / frames pixels high
    ImagePiece piece;
    Rgba colours[4];
    // Drawn in place of the shell's image of this name, for an editor that
    // lays that strip out at another size; any other name is refused.
    bool replacesShellImage = false;
};

struct PresetSetting {
    const char* id;  // parameter ID
    float value;     // plain value
};

// Saved as "Presets/<category>/<name>.fxPreset", or "Presets/<name>.fxPreset"
// with an empty category.
struct PresetEntry {
    const char* category;
    const char* name;
    std::span<const PresetSetting> settings;  // applied in order on a fresh effect
    const void* state = nullptr;              // what the module's apply hook reads, of its own type
};

// A record the module's presets store after the effect's own parameters (the
// framework's, which a preset load drops or restores).
struct StoredRecord {
    const char* id;
    float minimum, maximum, value;
};

// How the presets store the effect's "PP_DATA" parameter block: every ID of the
// effect behind the prefix ("#FX#kPad1FX0_"), which the effect's ID converter
// takes off again, then the records; the effect's other entries stay as they
// are. Without a prefix, as the effect saves it.
struct PresetForm {
    const char* idPrefix = nullptr;
    std::span<const StoredRecord> records = {};
};

// A pack entry made at build time by the module's own code.
struct ExtraEntry {
    std::string name;  // entry name in the pack
    std::string file;  // the file written
};

// The VST2 host's generated signals: a melody, noise, a sine, noise and a sine
// together, a drum pattern, a held chord.
// kPhraseWithBursts: the phrase with noise bursts about 7 kHz on every second note;
// kWideBass: the phrase over a bass line below 100 Hz that is half side signal;
// kSaw: a saw at sineHz; kPadOverBass: the held chord over kWideBass's bass line;
// kSawChord: the held chord of sawtooth waves; kDrumsOverHiss: the drum pattern
// over a steady hiss 30 dB below its hits.
enum class DemoSignal : int32_t {
    kPhrase,
    kNoise,
    kSine,
    kNoiseAndSine,
    kDrums,
    kPhraseWithBursts,
    kWideBass,
    kPad,
    kSaw,
    kPadOverBass,
    kSawChord,
    kDrumsOverHiss
};

struct DemoMove {
    double seconds;  // time in the demo
    const char* id;  // parameter ID
    float value;     // plain value
};

// What a listener measures of a demo's output beside its input (the output
// read the effect's latency later); every figure but kPitch compares the two.
enum class DemoMeasure : int32_t {
    kLevel,        // the output's level over the input's in dB, both channels
    kSideLevel,    // the same of the side signal, (left - right) / 2
    kOutputLevel,  // the output's level against the input's over the whole demo, dB:
                   // what it adds where the input is silent or has no such band
    kCorrelation,  // of the output's mid signal with the input's, -1 to 1
    kPitch,        // the strongest frequency of the output's mid signal in Hz
};

// A stretch of the demo and a band of it: from `from` to `to` seconds, or with
// `every` the pieces of `length` seconds that start every `every` seconds
// from `from` on; the band from lowHz to highHz, all of it when both are 0.
struct DemoPart {
    double from = 0.0;
    double to = 0.0;
    double every = 0.0;
    double length = 0.0;
    double lowHz = 0.0;
    double highHz = 0.0;
};

// One figure the demo must show, from `minimum` to `maximum`, chosen so that
// a demo whose output is its input falls outside it. A level figure with an
// `against` part (its `to` above 0) is the change over `part` less the change
// over `against`: how the effect moves one against the other.
struct DemoCheck {
    const char* shows;  // what a listener hears, in a few words
    DemoMeasure measure;
    DemoPart part;
    double minimum;
    double maximum;
    DemoPart against = {};
};
// A figure's range open at one end.
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// What tools/run-main renders through the module with the VST2 host: the
// signal through a fresh instance, set to the factory preset first when one is
// named and then by `prepare` when given, then moved as the moves say.
struct DemoSetting {
    DemoSignal signal = DemoSignal::kPhrase;
    double seconds = 8.0;
    double rate = 48000.0;
    double sineHz = 440.0;         // of kSine, kNoiseAndSine and kSaw
    const char* preset = nullptr;  // "<category>/<name>" of a factory preset ("<name>" without a category)
    // Sets up the effect of an instance at the demo's rate at build time, its
    // state saved for the host to load: `signal` is the left channel the demo
    // plays, `entries` the module's pack entries made by its code (presets and
    // extra entries). False on failure.
    bool (*prepare)(CInsertFX& effect, std::span<const float> signal, double rate,
                    std::span<const ExtraEntry> entries) = nullptr;
    std::span<const DemoMove> moves = {};
    double silenceSeconds = 0.0;  // of silence after the signal
    // What the demo shows; the module suite renders it as tools/run-main does
    // and holds it to these, to a peak at or below -0.3 dBFS and to a loudness
    // within 6 dB of the input's.
    std::span<const DemoCheck> checks = {};
};

// How the suite's latency rule lines the processed output up with the
// bypassed one at the default settings.
struct Alignment {
    // Frames by which the correlation peak may trail beyond the rule's one:
    // the group delay of filters the effect always runs (a phase, not a delay
    // a latency report could undo).
    int32_t phaseLagFrames = 0;
    // Above this host rate the output is held on a lower reference rate and
    // follows the input too loosely to line up; only the bypass delay is
    // checked there. 0: every rate lines up.
    double linesUpToRate = 0.0;
    // The filters the effect always runs turn the polarity over (a complementary
    // high-pass well above its corner): the output lines up with the input negated.
    bool inverted = false;
};

struct ModuleEntry {
    const char* pluginName;  // the module file is "<pluginName>_x64.so"
    int32_t uniqueId;
    CInsertFX* (*create)();
    bool sidechain = false;
    // With a side-chain: settings under which the output follows the side-chain
    // input, for the module suite's check that every binding hands it over.
    std::span<const PresetSetting> sidechainSettings = {};
    std::span<const ImageEntry> images = {};  // beside the shell's; one is "Background.png"
    std::span<const PresetEntry> presets = {};
    PresetForm presetForm = {};
    // Sets what a preset holds beyond its settings on an effect that has them;
    // false when the preset's state is wrong.
    bool (*applyState)(const PresetEntry& preset, CInsertFX& effect) = nullptr;
    // Writes further pack entries into `folder` and names them; false on failure.
    bool (*writeExtraEntries)(const char* folder, std::vector<ExtraEntry>& entries) = nullptr;
    DemoSetting demo = {};
    // Entries of packs the effect's library carries itself in the module's
    // data, which the module file holds beside the kit's pack.
    std::span<const char* const> ownPackEntries = {};
    Alignment alignment = {};
    // Brings a fresh effect, its editor made, into what the editor snapshot shows
    // (recorded data, say); the defaults without it.
    void (*prepareSnapshot)(CInsertFX& effect) = nullptr;
    // Settings by parameter ID the module test suite's latency check runs at,
    // for an effect whose default output does not follow its input (a fully
    // wet reverb, say); processed and bypassed output must then line up.
    std::span<const PresetSetting> latencyCheck = {};
    // A sine (Hz) the effect plays for a second at 44.1 kHz once its editor is
    // open, before the editor snapshot is drawn, for an analyser to show; 0 for none.
    double snapshotToneHz = 0.0;
    // Takes an editor snapshot's setting that names no parameter (the page the
    // editor shows, say) on a fresh effect with its editor made; false for a
    // name or value it does not know.
    bool (*snapshotSetting)(CInsertFX& effect, const char* name, float value) = nullptr;
};

template <class Effect>
CInsertFX* makeEffect() {
    return new (std::nothrow) Effect;
}

// The entry of the module being built or tested (generated per module by the kit).
const ModuleEntry& thisModule();

}  // namespace ModuleKit

// The four module hooks the bindings call, answered from an entry. Written in
// the effect's hooks file alone, so that programs hosting several effects can
// use the entries without the hooks.
#define QOR_MODULE_HOOKS(entry)                                \
    const char* getPluginName() { return (entry).pluginName; } \
    int32_t getPluginUniqueID() { return (entry).uniqueId; }   \
    CInsertFX* createInsertFX() { return (entry).create(); }   \
    bool hasSidechainInput() { return (entry).sidechain; }
