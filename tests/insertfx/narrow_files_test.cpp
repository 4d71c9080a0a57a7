// The narrow-path file calls the preset files go through.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>
#include "win32/files_extra.h"

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Inherits the temporary home folder home_ of HomeTest, under which both tests build their paths.
class NarrowFilesTest : public qor_test::HomeTest {};

TEST_F(NarrowFilesTest, MoveNeverReplaces) {
    std::string a = home_.writeFile("d/a.fxPreset", "A").string();
    std::string b = home_.writeFile("d/b.fxPreset", "B").string();
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    // Read straight after the failed move, since a later file call may set another error code.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(qor_test::readFileBytes(a), "A");
    EXPECT_EQ(qor_test::readFileBytes(b), "B");

    // The folder part keeps its own separators and only the tail uses backslashes. The check below
    // finds the file as d/c.fxPreset, so each backslash has to act as a folder separator, not as a
    // character of the name.
    std::string backslashed = home_.root().string() + "\\d\\c.fxPreset";
    EXPECT_TRUE(MoveFileA(a.c_str(), backslashed.c_str()));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(qor_test::readFileBytes(home_.root() / "d/c.fxPreset"), "A");
}

TEST_F(NarrowFilesTest, OpenDeleteCreateAndList) {
    std::string folder = home_.root().string() + "\\made";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_NE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    std::string file = folder + "\\x.fxPreset";
    FILE* f = _fsopen(file.c_str(), "wb", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    home_.writeFile("made/y.fxPreset", "y");

    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.fxPreset").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already put the first match in data, so it is inserted before
    // FindNextFileA overwrites it. The set makes the order of the listing irrelevant.
    do names.insert(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(names, (std::set<std::string>{"x.fxPreset", "y.fxPreset"}));

    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(fs::exists(home_.root() / "made/x.fxPreset"));
    // With the file gone, a second delete fails, and opening for reading returns null instead of
    // creating it.
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(_fsopen(file.c_str(), "rb", _SH_DENYNO), nullptr);
}

}  // namespace
