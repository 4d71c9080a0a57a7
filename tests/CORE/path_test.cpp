// Path parts, separators, name helpers, folder creation and special folders.
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "CORE/CorePath.h"
#include "CORE/CoreSpecialFolder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks the functions that take paths apart and rewrite them, then those that create folders,
// look up special folders and locate the running program. The text tests need no files and mostly
// compare tables of inputs with expected results; a PartsCase is one such row, a path with its
// four parts. The creation and special-folder tests run under the fixture's home, because they
// touch the disk or depend on the environment.
struct PartsCase {
    const char* path;
    const char* drive;
    const char* folder;
    const char* title;
    const char* extension;
};

TEST(PathParts, SplitsDriveFolderTitleAndExtension) {
    // Only the last dot of the name starts the extension, so "b.tar.gz" gives ".gz" and the dot in
    // the folder "a.d" is ignored. A name that begins with its only dot is all extension and has
    // an empty title. A colon after the last slash also starts an extension, as in "a/b:c".
    const PartsCase cases[] = {
        {"C:/a/b.txt", "C:", "/a/", "b", ".txt"},
        {"C:/a/b", "C:", "/a/", "b", ""},
        {"C:/a.d/b", "C:", "/a.d/", "b", ""},
        {"b.tar.gz", "", "", "b.tar", ".gz"},
        {"a/b:c", "", "a/", "b", ":c"},
        {"C:\\presets\\My Preset.fxPreset", "C:", "\\presets\\", "My Preset", ".fxPreset"},
        {"file.txt", "", "", "file", ".txt"},
        {"", "", "", "", ""},
        {"dir/.hidden", "", "dir/", "", ".hidden"},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.path);
        // splitPath is told no sizes, so the caller must provide the room: 255 characters and the
        // terminator.
        char drive[256], folder[256], title[256], extension[256];
        splitPath(c.path, drive, folder, title, extension);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(title, c.title);
        EXPECT_STREQ(extension, c.extension);
        EXPECT_STREQ(getFileTitle(c.path), c.title);
        EXPECT_STREQ(getFileExtension(c.path), c.extension);
        EXPECT_EQ(getFolderPathString(c.path), std::string(c.drive) + c.folder);
        // Without a drive output the drive stays with the folder.
        splitPath(c.path, nullptr, folder, nullptr, nullptr);
        // "C:/a/b.txt" now gives the folder "C:/a/". Outputs passed as null are left out.
        EXPECT_EQ(std::string(folder), std::string(c.drive) + c.folder);
    }
    EXPECT_STREQ(getFolderPath("C:\\presets\\My Preset.fxPreset"), "C:\\presets\\");
    EXPECT_STREQ(getFolderPath("file.txt"), "");
    EXPECT_EQ(getFileNameString("C:/x\\y/name.fxPreset"), "name.fxPreset");
}

TEST(PathParts, LongPartsAreCutToTheirBuffers) {
    const std::string longTitle(400, 't');
    const std::string path = "/folder/" + longTitle + ".ext";
    EXPECT_EQ(std::string(getFileTitle(path.c_str())), std::string(255, 't'));
    const std::string longExt = "a." + std::string(300, 'e');
    // The dot belongs to the extension, so 301 characters are cut to 255.
    EXPECT_EQ(std::strlen(getFileExtension(longExt.c_str())), 255u);
    char out[256];
    const std::string longFolder = std::string(300, 'f') + "/x";
    EXPECT_EQ(std::strlen(getFolderPathInto(longFolder.c_str(), out)), 255u);
    // The separator conversion's own buffer holds 2047 characters.
    const std::string huge(5000, '\\');
    EXPECT_EQ(std::string(convertSlashes(2, huge.c_str(), nullptr)), std::string(2047, '/'));
}

TEST(PathParts, ExtensionTests) {
    EXPECT_TRUE(hasExtension("x/A.FXPRESET", ".fxPreset"));
    // The single test ignores case but needs the dot and the whole extension, while the list test
    // below takes its items with or without a dot.
    EXPECT_FALSE(hasExtension("x/A.FXPRESET", "fxPreset"));
    EXPECT_FALSE(hasExtension("x/A.fxPresets", ".fxPreset"));
    EXPECT_TRUE(hasExtensionInList("take.WAV", "aif|wav"));
    EXPECT_TRUE(hasExtensionInList("take.aif", ".aif|.wav"));
    EXPECT_FALSE(hasExtensionInList("take.mp3", "aif|wav"));
    // The list has an empty item between the two bars, which must not match a name that has no
    // extension.
    EXPECT_FALSE(hasExtensionInList("take", "aif||wav"));
    EXPECT_FALSE(hasExtensionInList("take", nullptr));
}

TEST(PathText, SeparatorsAndTrailingSlash) {
    char buffer[32];
    // Mode 2 turns the separators into slashes and mode 1 into backslashes.
    EXPECT_STREQ(convertSlashes(2, "a\\b/c\\", buffer), "a/b/c/");
    EXPECT_STREQ(convertSlashes(1, "a\\b/c", buffer), "a\\b\\c");
    EXPECT_EQ(convertSlashes(2, nullptr, buffer), nullptr);
    for (const char* s : {"x/", "x\\"}) {
        std::strcpy(buffer, s);
        ensureTrailingSlash(buffer);
        EXPECT_STREQ(buffer, s);
    }
    std::strcpy(buffer, "x");
    // The slash is added in place, so the buffer needs one spare byte. An empty text becomes "/",
    // which is the root and no longer a relative path.
    ensureTrailingSlash(buffer);
    EXPECT_STREQ(buffer, "x/");
    buffer[0] = 0;
    ensureTrailingSlash(buffer);
    EXPECT_STREQ(buffer, "/");
}

TEST(PathText, NamesNormalisingAndNumbers) {
    // Forbidden characters are dropped, not replaced, and the dot is one of them. Clean the title
    // before adding an extension.
    EXPECT_EQ(sanitizeFileName("a/b:c*d.e"), "abcde");
    EXPECT_TRUE(isValidFileNameChar('-'));
    for (char c : std::string("^:*.\",/\\[];|=<>")) EXPECT_FALSE(isValidFileNameChar(c)) << c;

    // Normalising yields single backslashes and one at the end. A ".." takes away the folder
    // before it, as "b" in "x/a/b/../c", but the very first folder stays, as in "b/../c".
    struct {
        const char* in;
        const char* out;
    } normal[] = {{"a\\\\b/../c", "a\\c\\"}, {"x/a/b/../c", "x\\a\\c\\"}, {"b/../c", "b\\c\\"}};
    for (auto& c : normal) {
        std::string p = c.in;
        normalizePath(p);
        EXPECT_EQ(p, c.out) << c.in;
    }

    // The base matches although its separators differ from those of the path. A path outside the
    // base comes back whole.
    EXPECT_EQ(relativePath("C:\\base/", "C:/base/sub/file"), "sub/file");
    EXPECT_EQ(relativePath("D:/other/", "C:/base/sub/file"), "C:/base/sub/file");

    char text[64];
    std::strcpy(text, "Preset 02 copy");
    // The space and the leading zero before the number are replaced with it, so " 02" becomes "7".
    EXPECT_STREQ(replaceNumberInPlace(text, 7), "Preset7 copy");
    std::strcpy(text, "Preset2");
    EXPECT_STREQ(replaceNumberInPlace(text, 7), "Preset7");
    // A text without a number gives null and stays unchanged, and a number 0 counts as none.
    for (const char* none : {"Preset", "Preset 0"}) {
        std::strcpy(text, none);
        EXPECT_EQ(replaceNumberInPlace(text, 7), nullptr);
        EXPECT_STREQ(text, none);
    }
}

class FolderCreation : public qor_test::HomeTest {};

TEST_F(FolderCreation, FormsDifferInTheLastComponent) {
    const std::string base = home_.root().string();
    // The part after the last separator is taken for a file name, so "c" is not created. With a
    // separator at the end, as in the next call, it is.
    createDirectoryPath((base + "/p/a/b/c").c_str());
    EXPECT_TRUE(fs::is_directory(base + "/p/a/b"));
    EXPECT_FALSE(fs::exists(base + "/p/a/b/c"));
    createDirectoryPath((base + "\\q\\a\\b\\c\\").c_str());
    EXPECT_TRUE(fs::is_directory(base + "/q/a/b/c"));
    // The Core form creates the last component even without a separator at the end.
    EXPECT_TRUE(createDirectoryPathCore((base + "/r/a/b/c").c_str()));
    EXPECT_TRUE(fs::is_directory(base + "/r/a/b/c"));
    createFolderTree((base + "/s/a").c_str());
    EXPECT_TRUE(fs::is_directory(base + "/s/a"));
}

class SpecialFolders : public qor_test::HomeTest {};

TEST_F(SpecialFolders, CodesMapToTheirFolders) {
    char out[kSpecialFolderCapacity];
    const std::string data = home_.dataHome().string();
    getSpecialFolderPath(out, 1, "Tarnwick/QOR Orbis2/Glaciate");
    EXPECT_EQ(std::string(out), data + "/Tarnwick/QOR Orbis2/Glaciate");
    // Without a subfolder the result ends in a separator, so a name can be added directly.
    getSpecialFolderPath(out, 0, nullptr);
    EXPECT_EQ(std::string(out), home_.desktop().string() + "/");
    getSpecialFolderInto(out, 2, "x/");
    EXPECT_EQ(std::string(out), home_.documents().string() + "/x/");
    EXPECT_EQ(std::string(getSpecialFolder(nullptr, 3, nullptr)), data + "/");
    // The buffer still holds the documents path, so the empty result shows that an unknown code
    // clears it.
    getSpecialFolderPath(out, 7, "sub");
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(getSpecialFolder(nullptr, -1, "sub"), "");
    // A folder that is a root keeps a single separator.
    setenv("XDG_DATA_HOME", "/", 1);
    // Plain joining with a separator would give "//sub" here.
    getSpecialFolderPath(out, 1, "sub");
    EXPECT_STREQ(out, "/sub");
}

TEST(ModuleLocation, PathAndFolderOfTheProgram) {
    char path[kSpecialFolderCapacity], folder[kSpecialFolderCapacity];
    getModulePath(path);
    getModuleFolder(folder);
    ASSERT_NE(path[0], 0);
    EXPECT_EQ(fs::path(path), fs::canonical("/proc/self/exe"));
    // Unlike a special folder without a subfolder, the module folder has no separator at its end,
    // so callers must add one before a file name.
    EXPECT_EQ(std::string(folder), fs::path(path).parent_path().string());
}

}  // namespace
