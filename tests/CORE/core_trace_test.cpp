/*
 * Checks where trace lines go: nowhere while tracing is off, otherwise to standard error or to a
 * file. traceConfigure switches the setting for the whole program, so tests that turn tracing on
 * directly turn it off again with a null setting. Counters collect raises and are written as a
 * single line by the next traceReport.
 */
#include <gtest/gtest.h>

#include <string>

#include "CORE/CoreTrace.h"
#include "tests/support/trace_lines.h"

namespace {

// Shared by the tests in this file, so each one must leave its count at zero: a raise left
// unreported would show up in another test's report.
Core::TraceCounter g_counted("test event");

TEST(CoreTrace, OffWritesNothingToStandardErrorOrAFile) {
    for (const char* setting : {static_cast<const char*>(nullptr), "", "0"}) {
        Core::traceConfigure(setting);
        EXPECT_FALSE(Core::traceOn());
        testing::internal::CaptureStderr();
        Core::trace("chunk refused", "why %d", 1);
        g_counted.raise();
        Core::traceReport();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // A count raised while off is dropped, not reported later.
    qor_test::TraceLines trace;
    Core::traceReport();
    EXPECT_TRUE(trace.lines().empty());
}

TEST(CoreTrace, OneLineToStandardErrorOrAppendedToAFile) {
    Core::traceConfigure("1");
    EXPECT_TRUE(Core::traceOn());
    testing::internal::CaptureStderr();
    Core::trace("VST3 state refused", "cut: %d bytes announced", 40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "qor trace: VST3 state refused: cut: 40 bytes announced\n");
    Core::traceConfigure(nullptr);

    qor_test::TraceLines trace;
    Core::trace("first", "a");
    Core::trace("second", "%s", "b");
    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "qor trace: first: a");
    EXPECT_EQ(lines[1], "qor trace: second: b");
}

TEST(CoreTrace, AFileThatCannotBeOpenedFallsBackToStandardError) {
    // Capturing starts before the setting is made, so the message about the file is caught whether
    // it is written now or at the first trace.
    testing::internal::CaptureStderr();
    Core::traceConfigure("/nonexistent-folder/trace.txt");
    Core::trace("what", "why");
    Core::traceConfigure(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot open /nonexistent-folder/trace.txt"), std::string::npos) << err;
    EXPECT_NE(err.find("qor trace: what: why\n"), std::string::npos) << err;
}

TEST(CoreTrace, CountersAreReportedOnceAtTheNextReport) {
    qor_test::TraceLines trace;
    Core::traceReport();
    EXPECT_TRUE(trace.lines().empty());
    g_counted.raise();
    g_counted.raise();
    g_counted.raise();
    Core::traceReport();
    // The first report resets the count, so this one adds no line.
    Core::traceReport();
    // take also empties the collected lines, so the later check sees only the second report.
    auto lines = trace.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "qor trace: test event: 3 times");
    g_counted.raise();
    Core::traceReport();
    lines = trace.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "qor trace: test event: 1 time");
}

}  // namespace
