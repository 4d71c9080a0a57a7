// The folder listing and the small file helpers.
#include <algorithm>
#include <filesystem>

#include "effects/tonematch/CFileList.h"
#include "tonematch_fixture.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

// Checks the folder listing against a small tree in the test's home folder, and the file and text
// helpers on files and strings of their own. The tree gains a file partway through, so the steps
// of the listing test depend on their order. Lists of more than one name are sorted before they
// are compared, because the listing promises no order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(TonematchTest, FileListTakesMatchingFilesAndSubfolders) {
    home_.writeFile("fp/Trance.Fingerprint", "x");
    home_.writeFile("fp/notes.txt", "x");
    home_.writeFile("fp/Old/Inside.fingerprint", "x");
    const std::string folder = (home_.root() / "fp").string();

    // The pattern ignores case, the last argument 1 drops the extension, and a file inside a
    // subfolder is not listed.
    CFileList titles(folder.c_str(), "*.fingerprint", 1);
    EXPECT_EQ(titles.getFiles(), (std::vector<std::string>{"Trance"}));
    EXPECT_EQ(titles.getFolders(), (std::vector<std::string>{"Old"}));

    CFileList names((folder + "/").c_str(), "*.FINGERPRINT", 0);
    EXPECT_EQ(names.getFiles(), (std::vector<std::string>{"Trance.Fingerprint"}));

    // With "*.*" the two dot entries come back among the files, each with a slash in front, and
    // not among the folders.
    CFileList all(folder.c_str(), "*.*", 0);
    EXPECT_EQ(sorted(all.getFiles()), (std::vector<std::string>{"/.", "/..", "Trance.Fingerprint", "notes.txt"}));
    EXPECT_EQ(all.getFolders(), (std::vector<std::string>{"Old"}));

    home_.writeFile("fp/House.fingerprint", "x");
    // A rescan starts from an empty list; if it appended, "Trance" would appear twice.
    titles.rescan();
    EXPECT_EQ(sorted(titles.getFiles()), (std::vector<std::string>{"House", "Trance"})) << "once each";
    titles.rescan();
    EXPECT_EQ(titles.getFiles().size(), 2u);

    CFileList none((home_.root() / "missing").string().c_str(), "*.fingerprint", 1);
    EXPECT_TRUE(none.getFiles().empty());
    EXPECT_TRUE(none.getFolders().empty());
}

TEST_F(TonematchTest, FileHelpersReportThroughTheirResults) {
    const std::string path = home_.writeFile("data.bin", "abcdef").string();
    EXPECT_TRUE(fileExistsUtf8(path.c_str()));
    EXPECT_TRUE(fileExistsUtf8(home_.home().string().c_str())) << "a folder exists too";
    EXPECT_FALSE(fileExistsUtf8((home_.home() / "none").string().c_str()));
    EXPECT_FALSE(fileExistsUtf8(nullptr));
    const std::string wide = home_.writeFile("Grüße ♫.bin", "1").string();
    EXPECT_TRUE(fileExistsUtf8(wide.c_str()));

    char buffer[16] = {};
    int64_t got = -1;
    EXPECT_EQ(readWholeFileCore(path.c_str(), buffer, 4, &got), 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(got, 4);
    EXPECT_EQ(readWholeFileCore(path.c_str(), buffer, 16, &got), 0) << "a short read is no error";
    EXPECT_EQ(got, 6);
    // A null buffer reads nothing and answers the 4 bytes asked for, where success is 0 and a file
    // that cannot be opened is -1.
    EXPECT_EQ(readWholeFileCore(path.c_str(), nullptr, 4), 4);
    EXPECT_EQ(readWholeFileCore((home_.home() / "none").string().c_str(), buffer, 4), -1);

    std::string s;
    assignText(s, "Trance");
    EXPECT_EQ(s, "Trance");
    EXPECT_FALSE(textDiffers(s, "Trance"));
    EXPECT_TRUE(textDiffers(s, "trance"));
    EXPECT_TRUE(textDiffers(s, "Trance "));
    // The string held "Trance", so null has to empty it; a call that did nothing would fail the
    // next check.
    assignText(s, nullptr);
    EXPECT_FALSE(textDiffers(s, ""));
}

}  // namespace
}  // namespace tonematch_test
