// The host program's command line: what a good one sets, and the message a bad
// one is refused with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_options.h"

namespace {

// Puts a program name in front, as the first entry of a real argument array, so the rows list only
// options. The pointers refer to the strings in args, which was taken by value and outlives the
// parse call.
vst2host::CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "qor-vst2-host");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return vst2host::parseCommandLine(int(argv.size()), argv.data());
}

std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    return line;
}

// Each row pairs a command line with a check of the options it should produce. The first row gives
// only the plugin, so its check pins the defaults that the later rows change.
TEST(Vst2HostCommandLine, GoodLinesSetTheirOptions) {
    using vst2host::HostOptions;
    const struct {
        std::vector<std::string> args;
        // Each row checks only the fields its own options touch, which a table of expected values
        // could not do without listing all the others.
        std::function<void(const HostOptions&)> check;
    } rows[] = {
        {{"--plugin", "fx.so"},
         [](const HostOptions& o) {
             EXPECT_EQ(o.plugin, "fx.so");
             EXPECT_EQ(o.source, "");
             EXPECT_EQ(o.seconds, 1.0);
             EXPECT_EQ(o.rate, 44100.0);
             EXPECT_EQ(o.block, 512);
             EXPECT_TRUE(o.config.timeInfo);
             EXPECT_FALSE(o.editor || o.bypass || o.listParams || o.listCallbacks || o.help);
         }},
        {{"--plugin", "fx.so", "--sine", "1000", "--seconds", "0.5", "--silence", "0", "--rate", "96000", "--block",
          "64.9", "--bypass", "--output", "out.wav"},
         [](const HostOptions& o) {
             // The source is kept as the option's own text, dashes included, with its number held
             // separately.
             EXPECT_EQ(o.source, "--sine");
             EXPECT_EQ(o.sourceValue, 1000.0);
             EXPECT_EQ(o.seconds, 0.5);
             // Zero is accepted for the silence, while the same value for the seconds is refused
             // in the table of bad lines.
             EXPECT_EQ(o.silence, 0.0);
             EXPECT_EQ(o.rate, 96000.0);
             // A fractional block size is cut down, not rounded: 64.9 gives 64.
             EXPECT_EQ(o.block, 64);
             EXPECT_TRUE(o.bypass);
             EXPECT_EQ(o.output, "out.wav");
         }},
        // The last source named wins.
        {{"--noise", "7", "--phrase", "--plugin", "fx.so"},
         [](const HostOptions& o) { EXPECT_EQ(o.source, "--phrase"); }},
        {{"--plugin", "fx.so", "--noise", "4294967295"},
         [](const HostOptions& o) {
             EXPECT_EQ(o.source, "--noise");
             // The largest seed accepted, 2^32 - 1. A double holds it exactly, where a float would
             // round it up to 4294967296.
             EXPECT_EQ(o.sourceValue, 4294967295.0);
         }},
        {{"--plugin", "fx.so", "--param", "3=0.25", "--param", "0=1", "--param-at", "1.5:2=0"},
         [](const HostOptions& o) {
             ASSERT_EQ(o.params.size(), 2u);
             // Repeated parameters are kept in the order given, not sorted by index: 3 stays ahead
             // of 0. The values compare exactly because 0.25 and 1 have exact float forms.
             EXPECT_EQ(o.params[0], std::make_pair(3, 0.25f));
             EXPECT_EQ(o.params[1], std::make_pair(0, 1.0f));
             ASSERT_EQ(o.timedParams.size(), 1u);
             // "1.5:2=0" splits at the colon and then at the equals sign, into second 1.5, index 2
             // and value 0.
             EXPECT_EQ(o.timedParams[0].seconds, 1.5);
             EXPECT_EQ(o.timedParams[0].index, 2);
             EXPECT_EQ(o.timedParams[0].value, 0.0f);
         }},
        {{"--plugin", "fx.so", "--tempo", "90", "--no-time", "--host-product", "P", "--host-vendor", "V",
          "--host-version", "2147483647"},
         [](const HostOptions& o) {
             EXPECT_EQ(o.config.tempo, 90.0);
             EXPECT_FALSE(o.config.timeInfo);
             EXPECT_EQ(o.config.product, "P");
             EXPECT_EQ(o.config.vendor, "V");
             // The largest value of a 32-bit signed int, so it must come through the number
             // parsing without rounding or overflow.
             EXPECT_EQ(o.config.vendorVersion, 2147483647);
         }},
        {{"--plugin", "fx.so", "--editor-png", "shown.png", "--editor-ticks", "5"},
         [](const HostOptions& o) {
             // Asking for the picture turns the editor on by itself; the row has no --editor.
             EXPECT_TRUE(o.editor);
             EXPECT_EQ(o.editorOptions.png, "shown.png");
             EXPECT_EQ(o.editorOptions.ticks, 5);
         }},
        {{"--plugin", "fx.so", "--input", "in.wav", "--sidechain", "main", "--load-chunk", "a", "--save-chunk", "b",
          "--list-params", "--list-callbacks"},
         [](const HostOptions& o) {
             EXPECT_EQ(o.input, "in.wav");
             EXPECT_EQ(o.sidechain, "main");
             EXPECT_EQ(o.loadChunk, "a");
             // Saving a chunk is fine in a row without the editor; together with it, the line is
             // refused.
             EXPECT_EQ(o.saveChunk, "b");
             EXPECT_TRUE(o.listParams && o.listCallbacks);
         }},
        // --help ends the reading: neither a missing plugin nor what follows counts.
        {{"--help", "--frobnicate"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
        {{"--plugin", "fx.so", "-h"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
    };
    for (const auto& row : rows) {
        const vst2host::CommandLine line = parse(row.args);
        SCOPED_TRACE(joined(row.args));
        // Stops at a refused line, since the options of one say nothing about the values expected
        // here.
        ASSERT_EQ(line.error, "");
        row.check(line.options);
    }
}

// Many rows sit just past a limit: blocks of 0 and 65537 around the range 1 to 65536, a seed of
// 4294967296 one above the largest accepted, and a parameter index of 2147483648 one above the
// largest int. The nan rows matter because every ordered comparison with nan is false, so a test
// for "too low or too high" alone would let it through.
TEST(Vst2HostCommandLine, BadLinesAreRefusedWithTheirReason) {
    const struct {
        std::vector<std::string> args;
        // A fragment is enough: the row for block 0 spells out the whole range, while the one for
        // 65537 stops before it.
        const char* message;
    } rows[] = {
        {{}, "no --plugin given"},
        {{"--sine", "440"}, "no --plugin given"},
        {{"--frobnicate", "1", "--plugin", "fx.so"}, "unknown option --frobnicate"},
        {{"--plugin", "fx.so", "fx2.so"}, "unknown option fx2.so"},
        {{"--plugin"}, "missing value for --plugin"},
        {{"--plugin", "fx.so", "--block"}, "missing value for --block"},
        {{"--plugin", "fx.so", "--param"}, "missing value for --param"},
        {{"--plugin", "fx.so", "--block", "0"}, "--block 0 is out of range (1 to 65536)"},
        {{"--plugin", "fx.so", "--block", "65537"}, "--block 65537 is out of range"},
        {{"--plugin", "fx.so", "--block", "12x"}, "bad number for --block: 12x"},
        {{"--plugin", "fx.so", "--seconds", "0"}, "--seconds 0 is out of range (above 0, at most 3600)"},
        {{"--plugin", "fx.so", "--seconds", "nan"}, "--seconds nan is out of range"},
        {{"--plugin", "fx.so", "--silence", "-1"}, "--silence -1 is out of range"},
        {{"--plugin", "fx.so", "--rate", "7999"}, "--rate 7999 is out of range"},
        {{"--plugin", "fx.so", "--tempo", "inf"}, "--tempo inf is out of range"},
        {{"--plugin", "fx.so", "--editor-ticks", "0"}, "--editor-ticks 0 is out of range"},
        {{"--plugin", "fx.so", "--host-version", "-1"}, "--host-version -1 is out of range"},
        {{"--plugin", "fx.so", "--sine", "nan"}, "--sine nan is out of range"},
        {{"--plugin", "fx.so", "--saw", "-5"}, "--saw -5 is out of range"},
        {{"--plugin", "fx.so", "--noise", "-1"}, "--noise -1 is out of range"},
        {{"--plugin", "fx.so", "--noise", "4294967296"}, "--noise 4294967296 is out of range"},
        {{"--plugin", "fx.so", "--param", "0.5"}, "bad --param 0.5 (INDEX=VALUE"},
        {{"--plugin", "fx.so", "--param", "=0.5"}, "bad --param"},
        {{"--plugin", "fx.so", "--param", "-1=0.5"}, "bad --param"},
        {{"--plugin", "fx.so", "--param", "2147483648=0.5"}, "bad --param"},
        {{"--plugin", "fx.so", "--param", "0=1.01"}, "bad --param"},
        {{"--plugin", "fx.so", "--param", "0=nan"}, "bad --param"},
        {{"--plugin", "fx.so", "--param-at", "0=0.5"}, "bad --param-at 0=0.5 (SECONDS:INDEX=VALUE"},
        {{"--plugin", "fx.so", "--param-at", "-1:0=0.5"}, "bad --param-at"},
        {{"--plugin", "fx.so", "--param-at", "inf:0=0.5"}, "bad --param-at"},
        {{"--plugin", "fx.so", "--editor", "--output", "out.wav"}, "--editor writes no --output or --save-chunk"},
        {{"--plugin", "fx.so", "--save-chunk", "c", "--editor-png", "p.png"}, "--editor writes no"},
        // The first fault is the one named, and --help after it is not reached.
        {{"--block", "0", "--rate", "1", "--help"}, "--block 0 is out of range"},
    };
    for (const auto& row : rows) {
        const vst2host::CommandLine line = parse(row.args);
        // An accepted line has an empty error, in which no fragment can be found, so it fails here
        // too. The check isn't fatal, so one run reports all the rows that differ.
        EXPECT_NE(line.error.find(row.message), std::string::npos) << joined(row.args) << ": " << line.error;
        // Matters for the last row, where --help follows the fault: had the reading gone on past
        // block 0, the flag would be set.
        EXPECT_FALSE(line.options.help);
    }
}

}  // namespace
