// Files, folder scans, module handles and resources of the Win32 layer.
#include <dlfcn.h>
#include <cerrno>
#include <cstdio>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include "win32/files_extra.h"

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::u16string wide(const std::string& s) { return qor_platform::utf16FromUtf8(s); }

// Each test gets its own home, and path() turns a name relative to its root into the UTF-16 form
// the wide calls take. Backslashes in the name are passed on untouched, so the calls under test
// have to deal with them.
class Win32Files : public qor_test::HomeTest {
protected:
    std::u16string path(const std::string& relative) { return wide((home_.root() / relative).string()); }
};

TEST_F(Win32Files, CreationDispositionsAndTransfers) {
    const std::u16string p = path("f.bin");
    EXPECT_EQ(CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Truncating needs an existing file and must not create one; otherwise CREATE_NEW below would
    // fail.
    EXPECT_EQ(CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);

    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    LARGE_INTEGER size;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 11);
    EXPECT_TRUE(CloseHandle(h));
    // The same call succeeded a moment ago, so the refusal comes from the file now being there.
    EXPECT_EQ(CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    // Backslashes count as separators.
    std::u16string back = p;
    std::replace(back.begin(), back.end(), u'/', u'\\');
    h = CreateFileW(back.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER to, at;
    // Offset 6 skips "hello ", which leaves 5 bytes for a 16-byte buffer: a short read succeeds
    // and reports the true count.
    to.QuadPart = 6;
    EXPECT_TRUE(SetFilePointerEx(h, to, &at, FILE_BEGIN));
    char buf[16] = {};
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(std::string(buf, done), "world");
    // At the end of the file a read still succeeds, with a count of 0; callers tell the end by the
    // count, not by the return value.
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(done, 0u);
    // The position is 11 here, so moving by -100 would land at -89, before the start of the file.
    to.QuadPart = -100;
    EXPECT_FALSE(SetFilePointerEx(h, to, &at, FILE_CURRENT));
    // Starts at 1 so that the 0 expected below proves the high half was written.
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));  // opened for reading
    EXPECT_TRUE(CloseHandle(h));

    h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);

    // Folders are not files.
    EXPECT_EQ(CreateFileW(path("").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(path("").c_str()));
    EXPECT_TRUE(DeleteFileW(p.c_str()));
    EXPECT_FALSE(fs::exists(home_.root() / "f.bin"));

    // On Linux every write to /dev/full fails for lack of space, which gives a full disk without
    // filling one.
    h = CreateFileW(u"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    CloseHandle(h);
}

TEST_F(Win32Files, FolderScansHideDotNames) {
    home_.writeFile("d/.hidden", "h");
    home_.writeFile("d/Visible.TXT", "v");
    fs::create_directories(home_.root() / "d/sub");
    struct Seen {
        std::string name;
        DWORD attributes;
    };
    // Collects every match of a pattern, or nothing if the search cannot start. FindFirstFileW
    // already delivers the first entry, hence the loop that stores before it asks for the next.
    // The result is sorted because folder order is not defined; byte order puts dots first and
    // "Visible.TXT" before "sub".
    auto scan = [&](const std::string& pattern) {
        std::vector<Seen> seen;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(path(pattern).c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return seen;
        do seen.push_back({qor_platform::utf8FromWide(data.cFileName), data.dwFileAttributes});
        while (FindNextFileW(h, &data));
        EXPECT_TRUE(FindClose(h));
        std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.name < b.name; });
        return seen;
    };
    std::vector<Seen> all = scan("d/*");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].name, ".");
    // Masking both bits and expecting only one checks two things: the entry is a folder, and it is
    // not hidden although its name starts with a dot.
    EXPECT_EQ(all[0].attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(all[1].name, "..");
    EXPECT_EQ(all[1].attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(all[2].name, ".hidden");
    EXPECT_NE(all[2].attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(all[3].name, "Visible.TXT");
    EXPECT_EQ(all[3].attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN), 0u);
    EXPECT_EQ(all[4].name, "sub");
    EXPECT_NE(all[4].attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    for (const Seen& s : all) EXPECT_EQ(s.attributes & FILE_ATTRIBUTE_SYSTEM, 0u) << s.name;

    home_.writeFile("d2/take[1].wav", "w");
    home_.writeFile("d2/take1.wav", "w");
    // Brackets are ordinary characters in these patterns. Read as a shell-style set, "take[1].wav"
    // would match take1.wav instead.
    std::vector<Seen> exact = scan("d2/take[1].wav");
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].name, "take[1].wav");
    // The question mark stands for exactly one character, so only take1.wav fits, and the
    // extension matches regardless of case.
    EXPECT_EQ(scan("d2/take?.WAV").size(), 1u);

    std::vector<Seen> txt = scan("d\\*.txt");
    ASSERT_EQ(txt.size(), 1u);
    EXPECT_EQ(txt[0].name, "Visible.TXT");
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(path("missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    // A missing folder and a folder without matches both yield an invalid handle; only the error
    // code separates them.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(path("d/*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Win32Files, RuntimeFileFunctions) {
    home_.writeFile("r/file", std::string(42, 'x'));
    // The file is named with a backslash on purpose, so the runtime functions below must accept it
    // as a separator too.
    const std::string folder = (home_.root() / "r").string(), file = folder + "\\file";
    EXPECT_EQ(_access(file.c_str(), 0), 0);
    EXPECT_EQ(_access((folder + "/none").c_str(), 0), -1);
    struct _stat64i32 st;
    ASSERT_EQ(_stat64i32(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 42);
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFREG);
    ASSERT_EQ(_stat64i32(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFDIR);
    struct _stat64 st64;
    EXPECT_EQ(_wstat64(wide(file).c_str(), &st64), 0);
    EXPECT_EQ(st64.st_size, 42);
    // A trailing slash is allowed when creating, and the next call shows that it named the same
    // folder.
    EXPECT_EQ(_mkdir((folder + "/new/").c_str()), 0);
    EXPECT_EQ(_mkdir((folder + "/new").c_str()), -1);
    // Mode 6 asks for both reading and writing, where mode 0 above only asks whether the name
    // exists.
    EXPECT_EQ(_waccess(wide(folder + "/new").c_str(), 6), 0);
    EXPECT_EQ(_rmdir((folder + "/new").c_str()), 0);
    EXPECT_TRUE(CreateDirectoryW(wide(folder + "/made").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(wide(folder + "/made").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last part of a path is created: "a" does not exist, so the parent is reported
    // missing.
    EXPECT_FALSE(CreateDirectoryW(wide(folder + "/a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Stored data opens from a regular file only; a FIFO, a device or a folder
// reads as a file that is not there, and no open waits for a writer.
TEST_F(Win32Files, StoredFilesOpenOnlyRegularFilesAndNeverWait) {
    // Opening a FIFO normally blocks until the other end is opened. The watchdog lives for the
    // whole body because one blocking open would hang the run.
    qor_test::Watchdog watchdog(20);
    const std::string regular = home_.writeFile("s/regular", "stored").string();
    const std::string fifo = home_.makeFifo("s/fifo").string();
    const std::string folder = (home_.root() / "s").string();
    FILE* f = qor_platform::openStoredFile(regular.c_str());
    ASSERT_NE(f, nullptr);
    // The buffer is zeroed and two bytes longer than the text, so the 6 bytes read are already
    // terminated for the string comparison.
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 6u);
    EXPECT_STREQ(text, "stored");
    std::fclose(f);
    for (const std::string& path : {fifo, folder, std::string("/dev/zero"), folder + "/none"}) {
        // Cleared each time so that ENOENT must come from this call and not from the previous
        // path.
        errno = 0;
        EXPECT_EQ(qor_platform::openStoredFile(path.c_str()), nullptr) << path;
        EXPECT_EQ(errno, ENOENT) << path;
        EXPECT_EQ(_fsopen(path.c_str(), "rb", _SH_DENYNO), nullptr) << path;
    }
    // Writing is not reading stored data: a device still opens.
    f = _fsopen("/dev/null", "wb", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    HANDLE h = CreateFileW(wide(regular).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_DISK));
    CloseHandle(h);
    h = CreateFileW(u"/dev/null", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_CHAR));
    CloseHandle(h);
    // Opening for reading succeeds at once although the FIFO has no writer, and the type tells the
    // caller what it got.
    h = CreateFileW(wide(fifo).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_PIPE));
    CloseHandle(h);
    // The handle has just been closed, so asking for its type must give the unknown answer rather
    // than the old one.
    EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
    // A FIFO nobody reads cannot be opened for writing, rather than waiting for a reader.
    EXPECT_EQ(CreateFileW(wide(fifo).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

// A stored file read through the snapshots: shared while unchanged, read anew
// after any change (even one in place at its size straight after a read), and
// never for anything but a regular file within the limit.
TEST_F(Win32Files, StoredFileBytesAreSharedUntilTheFileChanges) {
    qor_test::Watchdog watchdog(20);
    using qor_platform::StoredBytes;
    const std::string regular = home_.writeFile("s/regular", "stored").string();
    const std::string fifo = home_.makeFifo("s/fifo").string();
    const std::string folder = (home_.root() / "s").string();
    std::shared_ptr<const std::string> first, again;
    // The limit equals the size of "stored", 6 bytes, and that is still accepted; the table below
    // shows that 5 is too small.
    ASSERT_EQ(qor_platform::storedFileBytes(regular.c_str(), 6, first), StoredBytes::kRead);
    EXPECT_EQ(*first, "stored");
    // Backslashes count as '/'.
    std::string backslashed = regular;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    ASSERT_EQ(qor_platform::storedFileBytes(backslashed.c_str(), 6, again), StoredBytes::kRead);
    // Compares the pointers, not the text: both spellings of the path must lead to one shared
    // snapshot.
    EXPECT_EQ(again, first);
    // The new text is also 6 bytes long, so the size alone cannot reveal the change.
    home_.writeFile("s/regular", "STORED");
    ASSERT_EQ(qor_platform::storedFileBytes(regular.c_str(), 6, again), StoredBytes::kRead);
    EXPECT_EQ(*again, "STORED");
    // A holder of the old snapshot keeps the old bytes; a reread makes a new string instead of
    // altering the shared one.
    EXPECT_EQ(*first, "stored");
    const struct {
        std::string path;
        size_t limit;
        StoredBytes found;
    } cases[] = {
        {regular, 5, StoredBytes::kOther},
        {fifo, 64, StoredBytes::kOther},
        {folder, 64, StoredBytes::kOther},
        {"/dev/zero", 64, StoredBytes::kOther},
        {folder + "/none", 64, StoredBytes::kMissing},
        {regular + "/none", 64, StoredBytes::kMissing},
    };
    for (const auto& c : cases) {
        // Starts out non-null so that the check below proves a failed read clears the output.
        std::shared_ptr<const std::string> bytes = first;
        EXPECT_EQ(qor_platform::storedFileBytes(c.path.c_str(), c.limit, bytes), c.found) << c.path;
        EXPECT_EQ(bytes, nullptr) << c.path;
    }
    fs::remove(regular);
    // An earlier snapshot must not stand in for a file that has since been removed.
    EXPECT_EQ(qor_platform::storedFileBytes(regular.c_str(), 6, again), StoredBytes::kMissing);
}

TEST_F(Win32Files, SpecialFoldersFollowTheEnvironment) {
    struct {
        int csidl;
        fs::path folder;
    } cases[] = {{CSIDL_DESKTOPDIRECTORY, home_.desktop()},
                 {CSIDL_PROGRAM_FILES_COMMONX86, home_.dataHome()},
                 {CSIDL_COMMON_DOCUMENTS, home_.documents()},
                 {CSIDL_COMMON_APPDATA, home_.dataHome()}};
    // Each list is owned by the caller and is released after its path has been read out.
    for (auto& c : cases) {
        LPITEMIDLIST list = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &list), S_OK);
        WCHAR out[MAX_PATH];
        ASSERT_TRUE(SHGetPathFromIDListW(list, out));
        EXPECT_EQ(qor_platform::utf8FromWide(out), c.folder.string());
        CoTaskMemFree(list);
    }
    LPITEMIDLIST list = nullptr;
    EXPECT_NE(SHGetSpecialFolderLocation(nullptr, 0x7777, &list), S_OK);
    // An unknown folder number leaves no list behind, so there is nothing to free on this path.
    EXPECT_EQ(list, nullptr);
    // Without the variable the folder below HOME is used.
    unsetenv("XDG_DESKTOP_DIR");
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &list), S_OK);
    WCHAR out[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(list, out));
    EXPECT_EQ(qor_platform::utf8FromWide(out), (home_.home() / "Desktop").string());
    IMalloc* allocator = nullptr;
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    // The shell allocator must be able to free a list just as CoTaskMemFree does above; the
    // allocator itself is released afterwards.
    allocator->Free(list);
    allocator->Release();
    // A path too long for MAX_PATH is not written.
    setenv("XDG_DATA_HOME", ("/" + std::string(300, 'd')).c_str(), 1);
    // Finding the folder still works with a path of 301 characters. Only the conversion fails,
    // because a MAX_PATH buffer holds 260.
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_APPDATA, &list), S_OK);
    EXPECT_FALSE(SHGetPathFromIDListW(list, out));
    CoTaskMemFree(list);
}

// Only its address matters: it lies inside the test program and so identifies that module in the
// lookups below.
const int kAnchor = 1;
const unsigned char kBytes[] = {1, 2, 3, 4};

TEST(Win32Modules, HandlesPathsAndResourceTables) {
    HMODULE program = GetModuleHandleW(nullptr), fromAddress = nullptr;
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&kAnchor), &fromAddress));
    EXPECT_EQ(fromAddress, program);
    WCHAR name[MAX_PATH];
    DWORD n = GetModuleFileNameW(program, name, MAX_PATH);
    EXPECT_EQ(fs::path(qor_platform::utf8FromWide(name)), fs::canonical("/proc/self/exe"));
    // The returned length counts UTF-16 units without the terminator.
    EXPECT_EQ(n, qor_platform::utf16FromUtf8(fs::canonical("/proc/self/exe").string()).size());
    WCHAR small[4];
    // When the buffer is too small the result equals its size, 4, and the text is cut to 3
    // characters plus a terminator.
    EXPECT_EQ(GetModuleFileNameW(program, small, 4), 4u);
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // The C library is another module, with a table of its own.
    HMODULE libc = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&dlopen), &libc));
    EXPECT_NE(libc, program);

    ASSERT_TRUE(qor_platform::registerModuleResource(&kAnchor, "Table_Test", RT_RCDATA, kBytes, sizeof kBytes));
    // The case differs from the registered name on purpose: names match without regard to case.
    HRSRC found = FindResourceW(program, u"TABLE_test", RT_RCDATA);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(program, found), 4u);
    // The pointer is that of kBytes itself, so the registered array is not copied and has to
    // outlive its use as a resource.
    EXPECT_EQ(LockResource(LoadResource(program, found)), static_cast<const void*>(kBytes));
    // Module, type and name must all agree; each of these three lookups changes one of them.
    EXPECT_EQ(FindResourceW(libc, u"Table_Test", RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceW(program, u"Table_Test", MAKEINTRESOURCEW(3)), nullptr);
    EXPECT_EQ(FindResourceW(program, u"Other", RT_RCDATA), nullptr);
}

// The time the replacement clock reports. Tests move it by hand, so timers come due without any
// waiting.
DWORD g_testNow = 0;
DWORD testClock() { return g_testNow; }

TEST(Win32Clock, TickCountFollowsTheTimerClock) {
    // Sixteen ticks before the 32-bit count wraps. After 99 ticks it reads 0x53 and the timer is
    // not due; one more makes 0x54, exactly 100 ticks after the start.
    g_testNow = 0xFFFFFFF0u;
    qor_platform::setTimerClock(&testClock);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // Timers and the tick count read one clock: a timer set now comes due
    // when the tick count has moved on by its interval, across the wrap.
    ASSERT_NE(SetTimer(nullptr, 0, 100, nullptr), 0u);
    MSG m{};
    g_testNow += 99;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    g_testNow += 1;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(GetTickCount(), 0x54u);
    // The timer has no window and got its number from the system, so the message is where the
    // number is read from.
    EXPECT_TRUE(KillTimer(nullptr, m.wParam));
    // The replacement is global, so it must be taken out again or later tests would run on a clock
    // that stands still.
    qor_platform::setTimerClock(nullptr);

    // Without a replacement it is the monotonic clock again.
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const DWORD before = static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000u);
    // The unsigned difference stays right across a wrap. A tick count behind the earlier reading
    // would become a huge number and fail.
    EXPECT_LE(static_cast<DWORD>(GetTickCount() - before), 60000u);
}

ULONGLONG g_testNow64 = 0;
ULONGLONG testClock64() { return g_testNow64; }

TEST(Win32Clock, TickCount64FollowsItsClockAndFeedsTheTimers) {
    // 2^32 + 16, so the 32-bit count has to show only the low half, 0x10.
    g_testNow64 = 0x100000010ull;
    qor_platform::setTimerClock64(&testClock64);
    EXPECT_EQ(GetTickCount64(), 0x100000010ull);
    EXPECT_EQ(GetTickCount(), 0x10u);
    ASSERT_NE(SetTimer(nullptr, 0, 100, nullptr), 0u);
    MSG m{};
    g_testNow64 += 99;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    g_testNow64 += 1;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_TRUE(KillTimer(nullptr, m.wParam));
    qor_platform::setTimerClock64(nullptr);

    // A 32-bit replacement alone serves both; without one both are the monotonic clock.
    g_testNow = 1234;
    qor_platform::setTimerClock(&testClock);
    EXPECT_EQ(GetTickCount64(), 1234u);
    qor_platform::setTimerClock(nullptr);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const ULONGLONG before = static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000u;
    // Read after the monotonic clock, so the difference cannot be negative; the minute of slack
    // allows for a slow machine.
    EXPECT_LE(GetTickCount64() - before, 60000u);
    // The 32-bit count is the 64-bit one's low half: read between two of them, it lies between.
    const DWORD first = GetTickCount();
    const DWORD middle = static_cast<DWORD>(GetTickCount64());
    const DWORD last = GetTickCount();
    // Comparing distances from the first reading, not the readings themselves, keeps this right
    // across a wrap: 0xFFFFFFFF, 0 and 1 give 1 <= 2.
    EXPECT_LE(static_cast<DWORD>(middle - first), static_cast<DWORD>(last - first));
}

}  // namespace
