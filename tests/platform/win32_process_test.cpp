// Command-line splitting and the targets the shell opener accepts.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "test_support.h"

namespace {

using Args = std::vector<std::string>;

// The C++ escapes hide what the splitter sees: the row marked 2n+1 holds one backslash before a
// quote, so n is 0 and only a plain quote is left. Backslashes with no quote after them stay as
// they are, as in the server path. Shell characters such as ; and $( ) are ordinary text. An
// unclosed quote runs to the end of the line. An empty line gives no arguments at all, while a
// pair of quotes gives one empty argument.
TEST(CommandLineSplit, WindowsQuotingRules) {
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
        {"prog \"a b\" c;touch x $(id)", {"prog", "a b", "c;touch", "x", "$(id)"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \\\\server\\share", {"prog", "\\\\server\\share"}},
        {"prog a\\\"b", {"prog", "a\"b"}},          // 2n+1 backslashes: n and a plain quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},  // 2n backslashes: n, the quote groups
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},      // a doubled quote inside quotes
        {"prog \"\"", {"prog", ""}},
        {"prog \"unclosed arg", {"prog", "unclosed arg"}},
        {"\"unclosed prog", {"unclosed prog"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(qor_platform::splitCommandLine(c.line), c.args) << c.line;
}

TEST(ShellTargets, OnlyAddressesFoldersAndDocuments) {
    qor_test::TempHome home;
    std::string document = home.writeFile("doc.txt", "x").string();
    std::string program = home.writeFile("run.sh", "#!/bin/sh\n").string();
    ::chmod(program.c_str(), 0755);
    // The bare name doc.txt is refused although the path of that same file is accepted, and a
    // space or line break spoils an address even with an https scheme.
    const struct {
        std::string target;
        bool accepted;
    } cases[] = {
        {"https://example.com/", true},
        {"HTTP://example.com/x?y=1", true},
        {home.root().string(), true},
        {document, true},
        {program, false},
        {"file:///etc/passwd", false},
        {"javascript:x", false},
        {"-x", false},
        {"--help", false},
        {"doc.txt", false},
        {home.root().string() + "/none", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"", false},
        {"ftp://example.com/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qor_platform::isShellOpenTarget(c.target), c.accepted) << c.target;
}

TEST(ShellExecute, RefusedTargetsStartNothing) {
    // Only the difference from this count matters, so programs started earlier in the same process
    // do not disturb the test.
    unsigned before = qor_platform::startedProgramCount();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = u"open";
    info.lpFile = u"javascript:alert(1)";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), SE_ERR_ACCESSDENIED);
    // The target is now one that isShellOpenTarget accepts, so this refusal comes from the verb.
    info.lpFile = u"https://example.com/";
    info.lpVerb = u"runas";
    EXPECT_FALSE(ShellExecuteExW(&info));
    info.cbSize = 0;
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(qor_platform::startedProgramCount(), before);
}

}  // namespace
