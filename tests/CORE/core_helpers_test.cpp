// Small text, file and account helpers.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "CORE/CoreHelpers.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(TextHelpers, HashAndParsing) {
    // An empty text leaves the seed 5381 as it is, and letter case does not change the hash.
    EXPECT_EQ(hashTextNoCase(""), 5381u);
    EXPECT_EQ(hashTextNoCase("Preset"), hashTextNoCase("PRESET"));
    EXPECT_NE(hashTextNoCase("Preset"), hashTextNoCase("Presets"));
    // One step multiplies by 33 and adds the character: 5381 * 33 + 97 = 177670. The lower-case
    // 'a' counts here, so a change to upper-case folding would alter every hash of a text with
    // letters.
    EXPECT_EQ(hashTextNoCase("a"), 5381u * 33u + 'a');
    // Wraps modulo 2^32.
    uint32_t h = 5381;
    // The expected value is built from the lower-case text while the helper gets the upper-case
    // one, so both the folding and the wrapping are checked.
    for (char c : std::string("a long enough text to wrap around")) h = h * 33u + static_cast<uint32_t>(c);
    EXPECT_EQ(hashTextNoCase("A LONG ENOUGH TEXT TO WRAP AROUND"), h);

    // Each text goes through both parsers. "42abc" is all hex digits, but decimal reading stops at
    // 'a' with 42. "4294967296" is 2^32 in decimal and wraps to 0; read as hex, only its last
    // eight digits fit in 32 bits.
    const struct {
        const char* text;
        uint32_t hex;
        uint32_t decimal;
    } numbers[] = {{"FF", 255, 0},
                   {"0x1f", 31, 0},
                   {"G", 0, 0},
                   {"42abc", 0x42abc, 42},
                   {"abc", 0xabc, 0},
                   {"", 0, 0},
                   {"4294967296", 0x94967296u, 0},
                   {"-5", 5, 0}};
    for (const auto& n : numbers) {
        EXPECT_EQ(parseHex(n.text), n.hex) << n.text;
        EXPECT_EQ(parseUnsigned(n.text), n.decimal) << n.text;
    }
}

TEST(TextHelpers, InPlaceChanges) {
    // The texts are arrays, not literals, because the helpers write into them and return the same
    // text.
    char a[] = "a:b*c";
    EXPECT_STREQ(replaceAnyOf(a, ":*"), "a_b_c");
    char b[] = "C:\\one\\two";
    EXPECT_STREQ(backslashesToSlashes(b), "C:/one/two");
    char c[] = "MiXed 1";
    EXPECT_STREQ(toUpperText(c), "MIXED 1");
    // This call gets what toUpperText left in the array, "MIXED 1", not the mixed-case start.
    EXPECT_STREQ(toLowerText(c), "mixed 1");
    char d[] = "a.b.c";
    EXPECT_STREQ(replaceCharacterInText(d, '.', '-'), "a-b-c");
    // Null comes back as null, so callers may pass on a missing text.
    EXPECT_EQ(backslashesToSlashes(nullptr), nullptr);
    EXPECT_EQ(toUpperText(nullptr), nullptr);
    EXPECT_EQ(toLowerText(nullptr), nullptr);
    EXPECT_EQ(getUserLanguageCode(nullptr), nullptr);
}

TEST(TextHelpers, Searches) {
    const char* path = "a/b/c";
    // Occurrences count from 1: the slashes stand at offsets 1 and 3, and a third one does not
    // exist.
    EXPECT_EQ(findNthChar(path, '/', 1), path + 1);
    EXPECT_EQ(findNthChar(path, '/', 2), path + 3);
    EXPECT_EQ(findNthChar(path, '/', 3), nullptr);

    char out[32];
    const char* text = "key=value";
    // The result points just past the stop character: '=' is at offset 3, so reading goes on at
    // offset 4.
    EXPECT_EQ(copyUntil(out, text, '=', 0, 0), text + 4);
    EXPECT_STREQ(out, "key");
    const char* noStop = "a_b_c";
    // Without a stop character the whole text is copied and the result points at its terminator,
    // offset 5. Each '_' becomes a space on the way.
    EXPECT_EQ(copyUntil(out, noStop, '=', '_', ' '), noStop + 5);
    EXPECT_STREQ(out, "a b c");
    EXPECT_EQ(copyUntil(nullptr, text, '=', 0, 0), text);

    // The matches start at offsets 0, 4, 8, 12 and 16, so a first and a last search give different
    // answers for the same word.
    const char* hay = "One two ONE two one";
    EXPECT_EQ(findNoCase(hay, "one"), hay);
    EXPECT_EQ(findNoCase(hay, "TWO"), hay + 4);
    EXPECT_EQ(findNoCase(hay, "three"), nullptr);
    EXPECT_EQ(findLastNoCase(hay, "ONE"), hay + 16);
    EXPECT_EQ(findLastNoCase(hay, "two"), hay + 12);
    EXPECT_EQ(findLastNoCase(hay, "x"), nullptr);
    // Only the first 255 bytes are searched.
    std::string longText = std::string(300, 'a') + "needle";
    EXPECT_EQ(findNoCase(longText.c_str(), "needle"), nullptr);
}

class LanguageTest : public ::testing::Test {
protected:
    // The language tests need an environment without locale settings, whatever the machine has.
    // Each value is copied before unsetenv, which may invalidate the pointer from getenv.
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            // A variable that was unset is removed again, not set to an empty text; the optional
            // keeps the two apart.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LanguageTest, CodeFromTheLocaleVariables) {
    // Territory and encoding do not matter: "de_AT" and "de_DE.UTF-8" both give "de". French and
    // the "C" locale fall back to "en".
    const struct {
        const char* variable;
        const char* value;
        const char* code;
    } cases[] = {{"LANG", "fr_FR.UTF-8", "en"}, {"LANG", "de_DE.UTF-8", "de"}, {"LC_MESSAGES", "ja_JP", "ja"},
                 {"LANG", "C", "en"},           {"LC_ALL", "de_AT", "de"},     {"LANG", "en_GB", "en"}};
    for (const auto& c : cases) {
        setenv(c.variable, c.value, 1);
        // Two letters and the terminator fill the array; the question marks keep an untouched
        // buffer from passing.
        char code[3] = "??";
        EXPECT_STREQ(getUserLanguageCode(code), c.code) << c.value;
        // Each case must stand alone, or a variable left from one row could decide the next.
        unsetenv(c.variable);
    }
    // LC_ALL wins over LANG.
    setenv("LANG", "ja_JP", 1);
    setenv("LC_ALL", "de_DE", 1);
    char code[3];
    EXPECT_STREQ(getUserLanguageCode(code), "de");
}

class FileHelpersTest : public qor_test::HomeTest {
protected:
    // Returns a temporary string; root().c_str() in an argument list stays valid until the end of
    // that full expression.
    std::string root() const { return home_.root().string(); }
};

TEST_F(FileHelpersTest, CreateAndDeleteTrees) {
    // With a trailing '/' the last folder is made along the way, so the final
    // creation finds it there.
    EXPECT_EQ(createDirectoryTree("%s/one\\two/", root().c_str()), 0);
    EXPECT_TRUE(fs::is_directory(home_.root() / "one/two"));
    // The answer is 1 when the final folder is newly made and 0 when it already exists. The
    // doubled slash does no harm.
    EXPECT_EQ(createDirectoryTree("%s//one/two/three", root().c_str()), 1);
    EXPECT_TRUE(fs::is_directory(home_.root() / "one/two/three"));
    EXPECT_EQ(createDirectory("%s/one", root().c_str()), 0);
    // The percent sign arrives as an argument, so it is not read as part of the format.
    EXPECT_EQ(createDirectory("%s/%s", root().c_str(), "100%"), 1);

    // The tree holds a hidden file, a nested file and a link to a folder outside it, since each
    // could make a recursive delete stop early or go too far.
    home_.writeFile("one/.hidden", "h");
    home_.writeFile("one/two/three/deep.txt", "d");
    home_.writeFile("one/plain.txt", "p");
    fs::create_directories(home_.root() / "elsewhere");
    home_.writeFile("elsewhere/keep.txt", "k");
    fs::create_directory_symlink(home_.root() / "elsewhere", home_.root() / "one/two/link");
    EXPECT_EQ(removeDirectory("%s/one", root().c_str()), 0);  // not empty
    EXPECT_EQ(deleteDirectoryTree("%s/one", root().c_str()), 1);
    EXPECT_FALSE(fs::exists(home_.root() / "one"));
    EXPECT_TRUE(fs::exists(home_.root() / "elsewhere/keep.txt"));  // not followed through the link
    EXPECT_EQ(deleteDirectoryTree("%s/one", root().c_str()), 0);

    home_.writeFile("f.txt", "x");
    // The mode stands between the format and its arguments. The results follow access(): 0 when
    // the file is there, -1 when not.
    EXPECT_EQ(fileAccess("%s/f.txt", 0, root().c_str()), 0);
    EXPECT_EQ(deleteFile("%s/f.txt", root().c_str()), 1);
    EXPECT_EQ(deleteFile("%s/f.txt", root().c_str()), 0);
    EXPECT_EQ(fileAccess("%s/f.txt", 0, root().c_str()), -1);
    // In the format itself "%%" stands for one percent sign, so this removes the folder "100%"
    // made above, which proves its name was taken literally.
    EXPECT_EQ(removeDirectory("%s/100%%", root().c_str()), 1);
}

TEST_F(FileHelpersTest, PathsThatDoNotFitAreRefused) {
    fs::create_directories(home_.root() / "keep");
    std::string longName(300, 'k');
    // Cut to its area, this path would name the folder "keep" itself.
    std::string path = root() + "/keep/" + longName;
    // The answer 0 alone does not show that nothing was deleted; the check for "keep" at the end
    // does.
    EXPECT_EQ(deleteDirectoryTree("%s", path.c_str()), 0);
    EXPECT_EQ(createDirectoryTree("%s", path.c_str()), 0);
    EXPECT_EQ(getAccessRights("%s/%s", root().c_str(), std::string(600, 'x').c_str()), 0);
    EXPECT_TRUE(fs::exists(home_.root() / "keep"));
}

TEST_F(FileHelpersTest, ModificationTimeAndAccessRights) {
    std::string file = home_.writeFile("t.txt", "x").string();
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(getFileModificationTime("%s", file.c_str()), static_cast<int64_t>(st.st_mtime));
    EXPECT_EQ(getFileModificationTime("%s.none", file.c_str()), 0);
    EXPECT_EQ(getAccessRights("%s.none", file.c_str()), 0);
    // Only the bits 8, 4 and 2 are compared; the lowest bit is left open.
    EXPECT_EQ(getAccessRights("%s", file.c_str()) & 0xE, 0xE);

    // A read-only file, checked as an unprivileged user where the tests run as root.
    char folder[] = "/tmp/qor_rights_XXXXXX";
    // mkdtemp writes the final name into the array and makes the folder with mode 0700; the wider
    // mode set next lets another user pass through it.
    ASSERT_NE(mkdtemp(folder), nullptr);
    ::chmod(folder, 0755);
    // The helper gets the backslash form and must convert it, while the system calls use the
    // native path.
    std::string readOnly = std::string(folder) + "\\ro.txt";
    std::string native = std::string(folder) + "/ro.txt";
    FILE* f = std::fopen(native.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ::chmod(native.c_str(), 0444);
    // Giving up root cannot be undone, so it happens in a child that reports through its exit
    // status.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first, because after setuid the process may no longer change it.
        // Status 3 tells a failed switch from wrong rights, which give 1.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
        int32_t rights = getAccessRights("%s", readOnly.c_str());
        // The whole value must be 12, so the write bit 2 has to be clear. _exit keeps the child
        // from running the test program's own cleanup.
        _exit(rights == (8 | 4) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::remove_all(folder);
}

TEST(AccountHelpers, UserNameAndAdministrator) {
    char name[256] = "stale";
    bool admin = getUserNameAndAdmin(name, sizeof name);
    EXPECT_EQ(admin, ::geteuid() == 0);
    if (::geteuid() == 0) {
        EXPECT_STREQ(name, "root");
    }
    EXPECT_GT(std::strlen(name), 0u);
    char tiny[3];
    getUserNameAndAdmin(tiny, sizeof tiny);
    // Three bytes hold two characters and the terminator: "root" is cut to "ro". The minimum also
    // covers a name of one letter.
    EXPECT_EQ(std::strlen(tiny), std::min<size_t>(2, std::strlen(name)));
    EXPECT_EQ(getUserNameAndAdmin(nullptr), admin);
}

}  // namespace
