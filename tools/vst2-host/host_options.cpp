/*
 * Turns the command line into a HostOptions structure or a message saying why it was refused. One
 * pass over the arguments sorts each into a switch, a generator without a value, or an option that
 * takes the next argument as text, number or parameter setting. Small lookup functions decide
 * which kind it is, and the readers check the value before storing it. The first error ends the
 * pass, and an empty error string is the sign of success. Rules that involve several options are
 * checked after the pass, since options may come in any order.
 */
#include "host_options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vst2host {

// Also appended to the messages for an unknown option, a missing value and a missing plugin. The
// defaults and choices named here are repeated by hand from HostOptions and the lookups below, so
// a change there needs one here too.
const char kUsage[] =
    "usage: qor-vst2-host --plugin MODULE.so [source] [options]\n"
    "source (one of):\n"
    "  --input FILE.wav       16/24-bit PCM or 32-bit float WAV\n"
    "  --sine HZ | --saw HZ | --impulse | --noise SEED | --phrase | --phrase-bursts | --wide-bass | --drums\n"
    "                         | --drums-hiss | --pad | --pad-bass | --saw-chord | --noise-sine HZ   generated stereo\n"
    "                         signal (--phrase-bursts: the phrase with noise bursts about 7 kHz; --wide-bass: the\n"
    "                         phrase over a wide bass line; --pad-bass: the pad over that bass line;\n"
    "                         --drums-hiss: the drums over a hiss 30 dB below them)\n"
    "  --seconds S            length of a generated signal (default 1)\n"
    "  --silence S            seconds of silence after the source (default 0)\n"
    "  --sidechain FILE.wav | silence | main   side-chain input of an effect that has one (default silence)\n"
    "options:\n"
    "  --output FILE.wav      write the effect's output as 32-bit float WAV\n"
    "  --rate HZ              sample rate of a generated signal (default 44100)\n"
    "  --block N              block size (default 512)\n"
    "  --tempo BPM | --no-time   tempo the host reports, or no time information\n"
    "  --host-product TEXT  --host-vendor TEXT  --host-version N\n"
    "  --param INDEX=VALUE    set a parameter (normalised 0..1) before processing\n"
    "  --param-at SECONDS:INDEX=VALUE   set it at that time of the input\n"
    "  --bypass               switch the effect to bypass\n"
    "  --load-chunk FILE  --save-chunk FILE   program chunk in and out\n"
    "  --list-params          print the parameters and exit after loading\n"
    "  --list-callbacks       print the host-callback opcodes the effect used\n"
    "  --editor               show the editor in a window until it is closed, the source looping through\n"
    "                         the effect in real time (needs an X display)\n"
    "  --editor-png FILE      show the editor, save what the display shows after --editor-ticks idle ticks\n"
    "                         (default 30) as PNG, and end\n";

namespace {

// Accepts the text only if strtod consumes all of it: "12x" fails because the x is left over, and
// "" because nothing was read. strtod also takes "inf" and "nan", so the callers have to check the
// range themselves.
bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = strtod(text, &end);
    return end != text && *end == 0;
}

// A parameter index: decimal digits only, within int32.
bool parseIndex(const std::string& text, int& out) {
    // Ten digits are enough for 2147483647, and the length limit keeps stoll from throwing on
    // overflow. Signs and spaces are refused, so an index that passes is never negative.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long value = std::stoll(text);
    if (value > 2147483647LL) return false;
    out = static_cast<int>(value);
    return true;
}

// The options that take a number, and the numbers they take.
struct NumberOption {
    const char* name;
    double low;
    // False makes the lower bound exclusive, as for --seconds, where 0 itself is refused.
    bool lowIncluded;
    double high;
    // The same limits in words, for the error message; they have to be changed together with the
    // numbers.
    const char* range;
};
// An option added here also needs a branch in readNumber, or it ends up there as the name of a
// signal source. The upper bounds also protect the later casts: 4294967295 is the largest uint32
// and 2147483647 the largest int32.
constexpr NumberOption kNumberOptions[] = {
    {"--sine", 0.0, true, 1e9, "0 to 1e9 Hz"},
    {"--saw", 0.0, true, 1e9, "0 to 1e9 Hz"},
    {"--noise-sine", 0.0, true, 1e9, "0 to 1e9 Hz"},
    {"--noise", 0.0, true, 4294967295.0, "0 to 4294967295"},
    {"--seconds", 0.0, false, 3600.0, "above 0, at most 3600"},
    {"--silence", 0.0, true, 3600.0, "0 to 3600"},
    {"--rate", 8000.0, true, 768000.0, "8000 to 768000"},
    {"--block", 1.0, true, 65536.0, "1 to 65536"},
    {"--editor-ticks", 1.0, true, 100000.0, "1 to 100000"},
    {"--tempo", 0.0, false, 999.0, "above 0, at most 999"},
    {"--host-version", 0.0, true, 2147483647.0, "0 to 2147483647"},
};

// Gives a pointer into the constant table, or null when the name takes no number.
const NumberOption* numberOption(const std::string& name) {
    for (const NumberOption& option : kNumberOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// Names the generators that stand alone. Those with a frequency or seed (--sine, --saw,
// --noise-sine, --noise) are in the number table instead, because they consume the next argument.
bool isGenerator(const std::string& arg) {
    for (const char* name : {"--impulse", "--phrase", "--phrase-bursts", "--wide-bass", "--drums", "--drums-hiss",
                             "--pad", "--pad-bass", "--saw-chord"})
        if (arg == name) return true;
    return false;
}

// The options that take a text; null for an unknown one.
std::string* textOption(const std::string& name, HostOptions& o) {
    // The pointer leads into the caller's options, so the parser stores the text by assigning
    // through it.
    if (name == "--plugin") return &o.plugin;
    if (name == "--input") return &o.input;
    if (name == "--sidechain") return &o.sidechain;
    if (name == "--output") return &o.output;
    if (name == "--load-chunk") return &o.loadChunk;
    if (name == "--save-chunk") return &o.saveChunk;
    if (name == "--editor-png") return &o.editorOptions.png;
    if (name == "--host-product") return &o.config.product;
    if (name == "--host-vendor") return &o.config.vendor;
    return nullptr;
}

// "INDEX=VALUE", after "SECONDS:" for --param-at: seconds finite and not
// negative, a whole index, a value from 0 to 1 (never NaN).
std::string readSetting(const std::string& arg, const char* v, HostOptions& o) {
    // Splits the text in place: "1.5:3=0.25" gives at = 1.5, index = 3 and x = 0.25. Without
    // --param-at no colon is looked for, so "1.5:3=0.25" then fails as an index.
    const bool timed = arg == "--param-at";
    const char* colon = timed ? strchr(v, ':') : nullptr;
    const char* assignment = colon ? colon + 1 : v;
    const char* eq = strchr(assignment, '=');
    double at = 0.0, x = 0.0;
    int index = 0;
    // The order of the tests matters: the strings are cut out only after the colon or the equals
    // sign is known to exist. The ranges are written as negated conditions because each comparison
    // with NaN is false, which makes NaN fail.
    if ((timed && (!colon || !parseNumber(std::string(v, colon).c_str(), at) || !(at >= 0.0 && std::isfinite(at)))) ||
        !eq || !parseIndex(std::string(assignment, eq), index) || !parseNumber(eq + 1, x) || !(x >= 0.0 && x <= 1.0))
        return "bad " + arg + " " + v +
               (timed ? " (SECONDS:INDEX=VALUE, a whole index, value 0..1)"
                      : " (INDEX=VALUE, a whole index, value 0..1)");
    if (timed)
        o.timedParams.push_back({at, index, static_cast<float>(x)});
    else
        o.params.emplace_back(index, static_cast<float>(x));
    return {};
}

// Checks a number against its table entry and stores it in the matching option; returns an empty
// string on success, otherwise the message.
std::string readNumber(const NumberOption& option, const char* v, HostOptions& o) {
    double number = 0.0;
    if (!parseNumber(v, number)) return "bad number for " + std::string(option.name) + ": " + v;
    // Negating the whole range test refuses NaN as well. For example, 0 passes for --silence but
    // not for --seconds, whose lower bound is excluded.
    if (!((option.lowIncluded ? number >= option.low : number > option.low) && number <= option.high))
        return std::string(option.name) + " " + v + " is out of range (" + option.range + ")";
    const std::string name = option.name;
    // The casts to whole numbers below drop any fraction, so --block 512.7 becomes 512; the range
    // check has already made sure that the value fits.
    if (name == "--seconds")
        o.seconds = number;
    else if (name == "--silence")
        o.silence = number;
    else if (name == "--rate")
        o.rate = number;
    else if (name == "--block")
        o.block = static_cast<int>(number);
    else if (name == "--editor-ticks")
        o.editorOptions.ticks = static_cast<int>(number);
    else if (name == "--tempo")
        o.config.tempo = number;
    else if (name == "--host-version")
        o.config.vendorVersion = static_cast<VstInt32>(number);
    else {
        // What remains is a generator with a value. A later source option replaces an earlier one.
        o.source = name;
        o.sourceValue = number;
    }
    return {};
}

}  // namespace

// Walks the arguments once; the options that take a value advance the index past it.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    HostOptions& o = result.options;
    std::string& error = result.error;
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string arg = argv[i];
        // Returns before the final checks, so --help works without --plugin and leaves the error
        // empty. An error in an earlier argument ends the loop before this is reached.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return result;
        }
        if (arg == "--bypass") {
            o.bypass = true;
        } else if (arg == "--list-params") {
            o.listParams = true;
        } else if (arg == "--list-callbacks") {
            o.listCallbacks = true;
        } else if (arg == "--editor") {
            o.editor = true;
        } else if (arg == "--no-time") {
            o.config.timeInfo = false;
        } else if (isGenerator(arg)) {
            o.source = arg;
        } else {
            // At most one of these three matches. An unknown name is reported before a missing
            // value, so a mistyped option at the end of the line gets the right message. The next
            // argument is taken as the value whatever it looks like, even with a leading dash.
            std::string* text = textOption(arg, o);
            const NumberOption* number = numberOption(arg);
            const bool setting = arg == "--param" || arg == "--param-at";
            if (!text && !number && !setting)
                error = "unknown option " + arg + "\n" + kUsage;
            else if (i + 1 >= argc)
                error = "missing value for " + arg + "\n" + kUsage;
            else if (text) {
                *text = argv[++i];
                // Asking for a picture implies the editor, so --editor need not be given as well.
                if (arg == "--editor-png") o.editor = true;
            } else if (number)
                error = readNumber(*number, argv[++i], o);
            else
                error = readSetting(arg, argv[++i], o);
        }
    }
    if (!error.empty()) return result;
    // Checked in this order, so a missing plugin is reported ahead of a conflict with the editor.
    // --editor-png conflicts with the same two outputs, because it has set the editor flag.
    if (o.plugin.empty())
        error = std::string("no --plugin given\n") + kUsage;
    else if (o.editor && (!o.output.empty() || !o.saveChunk.empty()))
        error = "--editor writes no --output or --save-chunk";
    return result;
}

}  // namespace vst2host
