// Folder listings, the directory scan and the whole-file helpers.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/CoreFile.h"
#include "CORE/CoreFolder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the folder and whole-file functions on real files under the fixture's home folder: listing,
// scanning, testing for existence, writing, copying and deleting. A directory gives its entries in
// no fixed order, so listings are sorted before they are compared. File contents are read back by
// a separate helper, and the return codes are checked beside them because the functions do not
// share one convention for success.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class FolderFiles : public qor_test::HomeTest {
protected:
    std::string path(const std::string& relative) { return (home_.root() / relative).string(); }
    // {a, s/b} under "tree".
    std::string makeTree() {
        home_.writeFile("tree/a", "A");
        home_.writeFile("tree/s/b", "B");
        return path("tree");
    }
};

TEST_F(FolderFiles, ListingsOfOneLevelAndOfATree) {
    const std::string tree = makeTree();
    std::vector<std::string> names;
    listFolder(tree.c_str(), names);
    // Folders carry a leading slash and files do not. The one-level listing also reports "." and
    // "..", which the tree listing leaves out.
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"/.", "/..", "/s", "a"}));

    names.clear();
    // The last argument is the depth: 0 stays in the folder itself, 1 also enters "s", and -1 goes
    // on down to "s/d". A slash at the end of the root does not change the names.
    listFolderTree((tree + "/").c_str(), names, 0);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"/s", "a"}));
    names.clear();
    listFolderTree(tree.c_str(), names, 1);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"/s", "/s/b", "a"}));

    home_.writeFile("tree/s/d/f", "F");
    names.clear();
    listFolderTree(tree.c_str(), names, -1);
    // A folder below the first level is listed with two slashes, "/s//d", while the file in it
    // comes out as "/s/d/f". Code that matches folder names has to allow for this.
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"/s", "/s//d", "/s/b", "/s/d/f", "a"}));

    names.clear();
    listFolder(path("missing").c_str(), names);
    EXPECT_TRUE(names.empty());
}

TEST_F(FolderFiles, FolderScanFiltersHiddenEntriesAndRefusesLongFolders) {
    home_.writeFile("scan/.hidden", "h");
    home_.writeFile("scan/Bank A/x", "x");
    for (int filter : {0, 1}) {
        std::vector<std::string> names;
        CFolderScan scan(path("scan").c_str(), false, filter);
        for (std::string n; scan.next(n);) names.push_back(n);
        // With filter 0 the hidden entry is not skipped but reported as an empty name, and next
        // still returns true. A loop must therefore stop on the result and not on an empty name.
        std::vector<std::string> expected = {"/.", "/..", "/Bank A", filter ? ".hidden" : ""};
        EXPECT_EQ(sorted(names), sorted(expected)) << "filter " << filter;
    }
    // The second argument asks for a missing folder to be created.
    CFolderScan created(path("made").c_str(), true, 3);
    EXPECT_TRUE(fs::is_directory(path("made")));
    const std::string tooLong = "/" + std::string(257, 'x');
    CFolderScan refused(tooLong.c_str(), false, 3);
    std::string name;
    EXPECT_FALSE(refused.next(name));
}

TEST_F(FolderFiles, DirectoryScanReportsNamesAsItsFilterSays) {
    home_.writeFile("scan/.hidden", "h");
    home_.writeFile("scan/file", "f");
    fs::create_directories(path("scan/Bank A"));
    for (int filter : {0, 1}) {
        CDirectoryScan scan;
        scan.open((path("scan") + "/").c_str(), false, filter);
        std::vector<std::string> names;
        // A Linux entry name has at most 255 bytes, so with the leading slash and the terminator
        // it needs 257 and fits.
        char name[259];
        while (scan.next(name)) names.push_back(name);
        std::vector<std::string> expected = {"/.", "/..", "/Bank A", "file", filter ? ".hidden" : ""};
        EXPECT_EQ(sorted(names), sorted(expected)) << "filter " << filter;
        // After close the scan starts again from the first entry.
        scan.close();
        EXPECT_TRUE(scan.next(name));
    }
    CDirectoryScan empty;
    empty.open(path("empty").c_str(), true, 0);
    std::vector<std::string> names;
    char name[259];
    while (empty.next(name)) names.push_back(name);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"/.", "/.."}));

    CDirectoryScan refused;
    refused.open(("/" + std::string(300, 'y')).c_str(), true, 3);
    EXPECT_FALSE(refused.next(name));
}

TEST_F(FolderFiles, ExistenceAndSize) {
    home_.writeFile("f/file.bin", std::string(100, 'z'));
    EXPECT_TRUE(fileExists(path("f/file.bin").c_str()));
    // fileExists is also true for a folder; only folderExists tells the two apart.
    EXPECT_TRUE(fileExists(path("f").c_str()));
    EXPECT_FALSE(folderExists(path("f/file.bin").c_str()));
    EXPECT_TRUE(folderExists(path("f").c_str()));
    EXPECT_TRUE(folderExists((path("f") + "/").c_str()));
    EXPECT_TRUE(folderExists((path("f") + "\\").c_str()));
    EXPECT_FALSE(fileExists(path("nothing").c_str()));
    EXPECT_EQ(getFileSize(path("f/file.bin").c_str()), 100);
    // A missing file gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(getFileSize(path("nothing").c_str()), -1);

    FILE* f = std::fopen(path("f/file.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char ten[10];
    ASSERT_EQ(std::fread(ten, 1, 10, f), 10u);
    // The length is counted from the current position, 100 - 10 = 90, and the position is put back
    // afterwards.
    EXPECT_EQ(getStreamLength(f), 90);
    EXPECT_EQ(std::ftell(f), 10);
    std::fclose(f);
}

TEST_F(FolderFiles, WholeFileWritesReportWhatHappened) {
    const std::string bytes = "exact bytes\0with a zero";
    const std::string file = path("w.bin");
    EXPECT_EQ(writeWholeFile(file.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    EXPECT_EQ(qor_test::readFileBytes(file), bytes);
    // The two forms report differently: writeWholeFile gives 1 for success and 0 for failure, the
    // Core form 0 for success and -1 for failure. Swapping one for the other means changing the
    // test on its result.
    EXPECT_EQ(writeWholeFileCore(file.c_str(), "x", 1), 0);
    EXPECT_EQ(qor_test::readFileBytes(file), "x");
    EXPECT_EQ(writeWholeFile(path("no/such/w.bin").c_str(), "x", 1), 0);
    EXPECT_EQ(writeWholeFileCore(path("no/such/w.bin").c_str(), "x", 1), -1);
    // A device that takes nothing: the open succeeds but the bytes never land.
    const std::string large(1 << 16, 'q');
    // Buffered bytes may fail only when they are flushed, so the result has to cover that step as
    // well as the write.
    EXPECT_EQ(writeWholeFile("/dev/full", large.data(), static_cast<int32_t>(large.size())), 0);
    EXPECT_EQ(writeWholeFileCore("/dev/full", large.data(), static_cast<uint32_t>(large.size())), -1);

    uint8_t* read = nullptr;
    int32_t size = 0;
    ASSERT_EQ(readWholeFile(file.c_str(), &read, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), static_cast<size_t>(size)), "x");
    // The buffer was allocated by readWholeFile and belongs to the caller, who must release it
    // with delete[].
    delete[] read;
    EXPECT_EQ(readWholeFile(path("nothing").c_str(), &read, &size), 0);
}

TEST_F(FolderFiles, NewFilesAreCreatedOnlyWhereNothingIsAndWrittenWholeOrNotAtAll) {
    const std::string file = path("new.bin");
    EXPECT_EQ(createNewFileCore(file.c_str(), "abc", 3), 0);
    EXPECT_EQ(qor_test::readFileBytes(file), "abc");
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask 0133 holds the owner's execute bit and the write and execute bits of group and
    // others. Mode 0644 gives 0 and passes; 0755 would leave 0111.
    EXPECT_EQ(info.st_mode & 0133, 0u) << "never executable, never writable by others";
    // Taken names stay as they are: a file, a folder, a link (also one to nowhere).
    home_.writeFile("target", "kept");
    fs::create_symlink(path("target"), path("link"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    for (const char* taken : {"new.bin", "tree", "link", "dangling"}) {
        if (std::string(taken) == "tree") makeTree();
        // A taken name gives 1 and other failures give -1, so a caller can tell when another name
        // is worth trying.
        EXPECT_EQ(createNewFileCore(path(taken).c_str(), "xyz", 3), 1) << taken;
    }
    EXPECT_EQ(qor_test::readFileBytes(file), "abc");
    EXPECT_EQ(qor_test::readFileBytes(path("target")), "kept");
    // Had the dangling link been followed, its target would have been created here.
    EXPECT_FALSE(fs::exists(path("nowhere")));
    EXPECT_EQ(createNewFileCore(path("no/such/x.bin").c_str(), "x", 1), -1);
    EXPECT_EQ(createNewFileCore(nullptr, "x", 1), -1);
    EXPECT_EQ(createNewFileCore("", "x", 1), -1);
    // Null data is accepted with a length of 0 and makes an empty file.
    EXPECT_EQ(createNewFileCore(path("empty").c_str(), nullptr, 0), 0);
    EXPECT_EQ(fs::file_size(path("empty")), 0u);

    // A write cut short by the file-size limit leaves no file behind.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error that the function can handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without special rights.
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string large(100, 'q');
    const int32_t cut = createNewFileCore(path("cut.bin").c_str(), large.data(), uint32_t(large.size()));
    // Limit and signal handler are restored before the checks, so that neither a failing check nor
    // a later test runs under the 10-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(cut, -1);
    EXPECT_FALSE(fs::exists(path("cut.bin")));
}

// The progress callback receives only a fraction and no context pointer, so it leaves its results
// in globals. Reset the counter before each copy that is counted.
int gBlocks = 0;
float gLastFraction = 0;
void countProgress(float fraction) {
    ++gBlocks;
    gLastFraction = fraction;
}

TEST_F(FolderFiles, CopiesLeaveExactlyTheSourceBytes) {
    std::string source;
    for (int i = 0; i < 1300; ++i) source.push_back(static_cast<char>(i * 7));
    home_.writeFile("src.bin", source);
    // The old target is longer than the source, 5000 bytes against 1300, so a copy that did not
    // shorten it would leave 3700 old bytes at the end.
    home_.writeFile("dst.bin", std::string(5000, 'L'));
    gBlocks = 0;
    EXPECT_TRUE(copyFileWithProgress(path("src.bin").c_str(), path("dst.bin").c_str(), countProgress, nullptr));
    EXPECT_EQ(qor_test::readFileBytes(path("dst.bin")), source);
    // 1300 bytes make blocks of 512, 512 and 276, hence three calls, the last with the fraction
    // 1.0.
    EXPECT_EQ(gBlocks, 3);  // 512-byte blocks
    EXPECT_FLOAT_EQ(gLastFraction, 1.0f);

    // A copy stopped after the first block: deleted, or kept by the Ex form.
    gBlocks = 0;
    EXPECT_FALSE(
        copyFileWithProgress(path("src.bin").c_str(), path("stop.bin").c_str(), countProgress, [] { return false; }));
    EXPECT_FALSE(fs::exists(path("stop.bin")));
    // This form returns true although only 512 of the 1300 bytes were copied, so its result alone
    // does not prove a complete copy.
    EXPECT_TRUE(copyFileWithProgressEx(
        path("src.bin").c_str(), path("kept.bin").c_str(), countProgress, [] { return false; }, false));
    EXPECT_EQ(qor_test::readFileBytes(path("kept.bin")), source.substr(0, 512));
    EXPECT_FALSE(copyFileWithProgress(path("missing").c_str(), path("x.bin").c_str(), nullptr, nullptr));

    home_.writeFile("dst2.bin", std::string(200000, 'L'));
    std::vector<int> percents;
    // The callback must be a lambda without captures to serve as a plain function. It reaches the
    // local vector through this static pointer, which is set again on each run.
    static std::vector<int>* sink = nullptr;
    sink = &percents;
    EXPECT_TRUE(copyFile(path("src.bin").c_str(), path("dst2.bin").c_str(), nullptr,
                         [](int32_t percent, void*, int32_t failed) {
                             if (!failed) sink->push_back(percent);
                         }));
    EXPECT_EQ(qor_test::readFileBytes(path("dst2.bin")), source);
    EXPECT_EQ(percents, std::vector<int>{100});
    EXPECT_TRUE(copyFile(path("src.bin").c_str(), path("src.bin").c_str(), nullptr, nullptr));
}

TEST_F(FolderFiles, DeleteFolderTreeRemovesEverything) {
    home_.writeFile("del/.hidden", "h");
    home_.writeFile("del/n/m/file", "f");
    // A directory can be removed only when it is empty, so hidden entries and nested folders have
    // to go first.
    EXPECT_TRUE(deleteFolderTree(path("del").c_str()));
    EXPECT_FALSE(fs::exists(path("del")));
    EXPECT_FALSE(deleteFolderTree(path("del").c_str()));
}

TEST_F(FolderFiles, AccessRightsFollowTheEffectiveUser) {
    // Starting at -1 shows that a missing file really sets the rights to 0.
    int32_t rights = -1;
    getAccessRights(&rights, "%s/%s", home_.root().c_str(), "missing");
    EXPECT_EQ(rights, 0);
    // Root passes the read and write checks whatever the mode bits say, so the values below would
    // not hold.
    if (geteuid() == 0) GTEST_SKIP() << "root may read and write everything";
    home_.writeFile("rw.txt", "x");
    fs::permissions(path("rw.txt"), fs::perms::owner_read | fs::perms::owner_write);
    getAccessRights(&rights, "%s", path("rw.txt").c_str());
    // 14 is 8 + 4 + 2 and 13 is 8 + 4 + 1: trading the owner's write bit for the execute bit
    // trades the 2 for the 1.
    EXPECT_EQ(rights, 14);
    fs::permissions(path("rw.txt"), fs::perms::owner_read | fs::perms::owner_exec);
    getAccessRights(&rights, "%s", path("rw.txt").c_str());
    EXPECT_EQ(rights, 13);
}

}  // namespace
