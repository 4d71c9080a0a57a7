// Registry hives in files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "test_support.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using qor_platform::Hive;

class Win32Registry : public qor_test::HomeTest {
protected:
    fs::path userHive() { return home_.configHome() / "Tarnwick/HKEY_CURRENT_USER.hive"; }
    HKEY create(HKEY root, const char16_t* key) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
        return k;
    }
    // The DWORD "v" of a current-user key; -1 without the key, -2 without the value.
    static int dwordValue(const char16_t* key) {
        DWORD v = 0, size = sizeof v;
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return -1;
        const LSTATUS status = RegQueryValueExW(opened, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        RegCloseKey(opened);
        return status == ERROR_SUCCESS ? int(v) : -2;
    }
};

TEST_F(Win32Registry, HivesLiveInTheConfigurationFolders) {
    EXPECT_EQ(qor_platform::hiveFilePath(HKEY_CURRENT_USER), userHive().string());
    EXPECT_EQ(qor_platform::hiveFilePath(HKEY_LOCAL_MACHINE),
              (home_.systemConfig() / "Tarnwick/HKEY_LOCAL_MACHINE.hive").string());
    setenv("XDG_CONFIG_DIRS", "/first/dir:/second", 1);
    EXPECT_EQ(qor_platform::hiveFilePath(HKEY_LOCAL_MACHINE), "/first/dir/Tarnwick/HKEY_LOCAL_MACHINE.hive");
}

TEST_F(Win32Registry, ValuesRoundTripWithSizesAndCaseFreeNames) {
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Maker\\Product\\");
    ASSERT_NE(k, nullptr);
    const char16_t text[] = u"Value \u00e9\u20ac";
    const DWORD bytes = sizeof text;
    EXPECT_EQ(RegSetValueExW(k, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\MAKER\\product", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(k, u"NAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, bytes);
    BYTE small[4];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(k, u"name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, bytes);
    char16_t back[32] = {};
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExW(k, u"name", nullptr, &type, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, bytes);
    EXPECT_EQ(std::u16string(back), std::u16string(text));
    EXPECT_EQ(RegQueryValueExW(k, u"other", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);

    // Bytes are kept exactly, also odd-sized and without a terminator.
    k = create(HKEY_CURRENT_USER, u"Software\\Maker\\Product");
    EXPECT_EQ(RegSetValueExW(k, u"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>("\x01\x00\xff"), 3), ERROR_SUCCESS);
    BYTE raw[8];
    size = sizeof raw;
    EXPECT_EQ(RegQueryValueExW(k, u"Raw", nullptr, &type, raw, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), size), std::string("\x01\x00\xff", 3));
    RegCloseKey(k);

    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nobody", 0, KEY_QUERY_VALUE, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);  // a parent
    RegCloseKey(k);
    // The local machine's hive is another file.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Maker\\Product", 0, KEY_QUERY_VALUE, &k),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32Registry, DamagedHiveAnswersBadDbAndIsNeverWritten) {
    const std::string damaged = "QORHIVE 1\n[Key]\n\"v\"=1:0\n";  // odd hex
    home_.writeFile(fs::relative(userHive(), home_.root()).string(), damaged);
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Key", 0, KEY_QUERY_VALUE, &k), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Key", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_BADDB);
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\0"), 2), ERROR_BADDB);
    EXPECT_EQ(qor_test::readFileBytes(userHive()), damaged);
}

// A hive path that names a FIFO (or a folder) reads as an empty hive at once,
// and is never written over.
TEST_F(Win32Registry, HiveThatIsNoRegularFileReadsEmptyAndStays) {
    qor_test::Watchdog watchdog(20);
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        const std::string relative = fs::relative(userHive(), home_.root()).string();
        if (fifo)
            home_.makeFifo(relative);
        else
            fs::create_directories(userHive());
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_QUERY_VALUE, &k), ERROR_FILE_NOT_FOUND);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\0"), 2),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(fs::is_fifo(userHive()), fifo);
        EXPECT_EQ(fs::is_directory(userHive()), !fifo);
        fs::remove_all(userHive());
    }
}

// The hive is parsed once per change of its file: a change made behind the
// registry's back shows at once, and keys are found through their index.
TEST_F(Win32Registry, ChangesToTheFileShowAndManyKeysAreFound) {
    const std::string relative = fs::relative(userHive(), home_.root()).string();
    std::string text = "QORHIVE 1\n";
    for (int i = 0; i < 5000; ++i) text += "[Software\\Many\\K" + std::to_string(i) + "]\n\"v\"=4:" + "01000000\n";
    home_.writeFile(relative, text);
    HKEY k = nullptr;
    for (const char16_t* key : {u"software\\many\\k4999", u"Software\\Many", u"SOFTWARE"}) {
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Many\\K5000", 0, KEY_QUERY_VALUE, &k), ERROR_FILE_NOT_FOUND);
    const auto valueOf = &Win32Registry::dwordValue;
    EXPECT_EQ(valueOf(u"Software\\Many\\K17"), 1);
    // The same length, written in place straight after: the bytes are compared.
    const std::string one = "[Software\\Many\\K17]\n\"v\"=4:01";
    text.replace(text.find(one), one.size(), "[Software\\Many\\K17]\n\"v\"=4:02");
    home_.writeFile(relative, text);
    EXPECT_EQ(valueOf(u"Software\\Many\\K17"), 2);
    // A write through the registry, then a damaged file of another length.
    HKEY many = create(HKEY_CURRENT_USER, u"Software\\Many\\K17");
    const DWORD three = 3;
    EXPECT_EQ(RegSetValueExW(many, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4), ERROR_SUCCESS);
    RegCloseKey(many);
    EXPECT_EQ(valueOf(u"Software\\Many\\K17"), 3);
    home_.writeFile(relative, "QORHIVE 1\n[K]\nbroken\n");
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_QUERY_VALUE, &k), ERROR_BADDB);
}

// A file rewritten in place straight after a read can keep its times and size;
// the change still shows after the file has settled, when reads no longer
// compare its bytes, and so does a change to a settled file, or its removal.
TEST_F(Win32Registry, ChangesRightAfterAReadShowOnceTheFileHasSettled) {
    const std::string relative = fs::relative(userHive(), home_.root()).string();
    const auto hive = [](int v) { return "QORHIVE 1\n[K]\n\"v\"=4:0" + std::to_string(v) + "000000\n"; };
    home_.writeFile(relative, hive(1));
    EXPECT_EQ(dwordValue(u"K"), 1);
    home_.writeFile(relative, hive(2));
    // Past the grain the registry allows file times (two seconds).
    struct stat st {};
    ASSERT_EQ(::stat(userHive().c_str(), &st), 0);
    EXPECT_TRUE(qor_test::waitUntil([&] { return std::time(nullptr) > st.st_ctim.tv_sec + 3; }, 10000));
    for (int read = 0; read < 2; ++read) EXPECT_EQ(dwordValue(u"K"), 2) << read;
    home_.writeFile(relative, hive(3));
    EXPECT_EQ(dwordValue(u"K"), 3);
    fs::remove(userHive());
    EXPECT_EQ(dwordValue(u"K"), -1);
}

// The hive the registry answers from is one object while its file is unchanged
// and another after any change, through the registry or behind its back; a
// missing or damaged file has none.
TEST_F(Win32Registry, CurrentHiveChangesWithItsFile) {
    const std::string relative = fs::relative(userHive(), home_.root()).string();
    EXPECT_EQ(qor_platform::currentHive(HKEY_CURRENT_USER), nullptr);
    EXPECT_EQ(qor_platform::currentHive(HKEY_CLASSES_ROOT), nullptr);
    home_.writeFile(relative, "QORHIVE 1\n[K]\n\"v\"=4:01000000\n");
    const std::shared_ptr<const void> first = qor_platform::currentHive(HKEY_CURRENT_USER);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(qor_platform::currentHive(HKEY_CURRENT_USER), first);
    home_.writeFile(relative, "QORHIVE 1\n[K]\n\"v\"=4:02000000\n");
    const std::shared_ptr<const void> edited = qor_platform::currentHive(HKEY_CURRENT_USER);
    ASSERT_NE(edited, nullptr);
    EXPECT_NE(edited, first);
    RegCloseKey(create(HKEY_CURRENT_USER, u"Other"));
    EXPECT_NE(qor_platform::currentHive(HKEY_CURRENT_USER), edited);
    home_.writeFile(relative, "QORHIVE 1\n[K]\nbroken\n");
    EXPECT_EQ(qor_platform::currentHive(HKEY_CURRENT_USER), nullptr);
    fs::remove(userHive());
    EXPECT_EQ(qor_platform::currentHive(HKEY_CURRENT_USER), nullptr);
}

TEST_F(Win32Registry, HiveTextParsesStrictlyAndRoundTrips) {
    Hive hive;
    hive.keys.push_back({u"Software\\A [x] %", {{u"quote\"d", REG_SZ, std::string("\0\x01", 2)}, {u"", 4, "abcd"}}});
    hive.keys.push_back({u"Software\\\u00e9", {}});
    const std::string text = qor_platform::serializeHive(hive);
    Hive back;
    ASSERT_TRUE(qor_platform::parseHive(text, back));
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(back.keys[0].path, hive.keys[0].path);
    ASSERT_EQ(back.keys[0].values.size(), 2u);
    EXPECT_EQ(back.keys[0].values[0].name, u"quote\"d");
    EXPECT_EQ(back.keys[0].values[0].data, std::string("\0\x01", 2));
    EXPECT_EQ(back.keys[0].values[1].type, 4u);
    EXPECT_EQ(back.keys[1].path, hive.keys[1].path);
    EXPECT_EQ(qor_platform::serializeHive(back), text);

    const char* bad[] = {
        "",                              // no header
        "QORHIVE 2\n",                   // another version
        "QORHIVE 1\n\"v\"=1:00\n",       // a value outside a key
        "QORHIVE 1\n[K]\n\"v\"=1:0G\n",  // not hex
        "QORHIVE 1\n[K]\n\"v\"1:00\n",   // no '='
        "QORHIVE 1\n[K]\n\"v\"=99999999999:00\n",
        "QORHIVE 1\n[K\\\\L]\n",  // empty component
        "QORHIVE 1\n[K%00G1]\n",  // bad escape
        "QORHIVE 1\n[K]\ngarbage\n",
    };
    for (const char* b : bad) {
        Hive h;
        EXPECT_FALSE(qor_platform::parseHive(b, h)) << b;
        EXPECT_TRUE(h.keys.empty());
    }
}

// A hive written by hand: keys in other letter cases, escapes in key and value
// names (one standing for '\'), a key written twice. Each lookup answers the
// same at the first reads of the file and at the later ones, which go through
// an index.
TEST_F(Win32Registry, HandWrittenKeysAreFoundInAnyCaseAndThroughEscapes) {
    home_.writeFile(fs::relative(userHive(), home_.root()).string(),
                    "QORHIVE 1\n\n"
                    "[Software\\Maker\\Mixed Case]\n\"v\"=4:01000000\n\n"
                    "[%0053oftware\\Esc%005Caped]\n\"%0056\"=4:02000000\n"
                    "[Software\\Caf%00E9]\n\"v\"=4:03000000\n"
                    "[Software\\Twice]\n\"v\"=4:04000000\n\"w\"=4:05000000\n"
                    "[SOFTWARE\\TWICE]\n\"V\"=4:06000000\n"
                    "[software\\maker\\mixed case\\Below]\n");
    struct Case {
        const char16_t* key;
        int value;  // as dwordValue answers it
    };
    const Case cases[] = {
        {u"software\\MAKER\\mixed case", 1},
        {u"SOFTWARE\\esc\\APED", 2},
        {u"Software\\Esc", -2},  // a parent through an escape
        {u"Software\\Esc%005Caped", -1},
        {u"Software\\CAF\u00e9", 3},
        {u"Software\\CAF\u00c9", -1},  // only A to Z fold
        {u"software\\twice", 6},       // the later line wins
        {u"Software\\Maker\\Mixed Case\\BELOW", -2},
        {u"Software\\Maker", -2},
        {u"Software\\Make", -1},
        {u"Software\\Maker\\Mixed", -1},
    };
    // Past the first lookups of a hive its keys are found through an index.
    for (int round = 0; round < 12; ++round)
        for (const Case& c : cases)
            EXPECT_EQ(dwordValue(c.key), c.value) << std::string(c.key, c.key + 1) << " round " << round;
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Twice", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
    DWORD w = 0, size = sizeof w;
    EXPECT_EQ(RegQueryValueExW(k, u"W", nullptr, nullptr, reinterpret_cast<BYTE*>(&w), &size), ERROR_SUCCESS);
    EXPECT_EQ(w, 5u);
    RegCloseKey(k);
}

// Every registry call reads a hive file as parseHive does: damaged anywhere,
// it is refused whatever key is asked for; else each of its keys and values
// answers what the parsed hive holds.
TEST_F(Win32Registry, EveryChangedByteReadsAsTheParsedHive) {
    const std::string relative = fs::relative(userHive(), home_.root()).string();
    // Short lines, and long ones whose names and data run over several blocks of
    // the scan (16 bytes, a '\\' ending the first two).
    const std::string bases[] = {
        "QORHIVE 1\n[A\\B%0043]\n\"v\"=4:01000000\n\n[a\\bc]\n\"%0076\"=3:0A\n\"w\"=99:\n[D]\n\"x y\"=1:4100\n",
        "QORHIVE 1\n[Software\\Makers\\Long Product Na\\Of Many\\Parts]\n\"A rather long value name\"=3:"
        "00112233445566778899AABBCCDDEEFF0011\n",
    };
    const char replacements[] = {'\n', '%', '"', '[', ']', '\\', '/', '=', ':', 'G', 'a', '0', ' ', '\r', '\x80'};
    int refused = 0, read = 0;
    for (const std::string& base : bases)
        for (size_t at = 0; at < base.size(); ++at) {
            for (int r = -1; r < int(sizeof replacements); ++r) {
                std::string text = base;
                if (r < 0)
                    text.erase(at, 1);
                else if (text[at] != replacements[r])
                    text[at] = replacements[r];
                else
                    continue;
                home_.writeFile(relative, text);
                Hive hive;
                HKEY k = nullptr;
                if (!qor_platform::parseHive(text, hive)) {
                    ++refused;
                    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"D", 0, KEY_QUERY_VALUE, &k), ERROR_BADDB) << text;
                    DWORD size = 0;
                    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"v", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
                    continue;
                }
                ++read;
                for (const qor_platform::HiveKey& key : hive.keys) {
                    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.path.c_str(), 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS)
                        << text;
                    for (const qor_platform::HiveValue& value : key.values) {
                        DWORD type = 0;
                        BYTE data[32] = {};
                        DWORD size = sizeof data;
                        EXPECT_EQ(RegQueryValueExW(k, value.name.c_str(), nullptr, &type, data, &size), ERROR_SUCCESS)
                            << text;
                        EXPECT_EQ(type, value.type) << text;
                        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), value.data) << text;
                    }
                    DWORD size = 0;
                    EXPECT_EQ(RegQueryValueExW(k, u"none", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
                    RegCloseKey(k);
                }
            }
        }
    // Both kinds are met many times over.
    EXPECT_GT(refused, 100);
    EXPECT_GT(read, 100);
}

TEST_F(Win32Registry, ConcurrentWritersLoseNothing) {
    // Several processes write values of their own to one hive at once.
    const int kWriters = 4, kValues = 10;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HKEY k = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                                nullptr) != ERROR_SUCCESS)
                _exit(1);
            for (int i = 0; i < kValues; ++i) {
                std::u16string name = qor_platform::utf16FromUtf8("w" + std::to_string(w) + "_" + std::to_string(i));
                if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) !=
                    ERROR_SUCCESS)
                    _exit(2);
            }
            RegCloseKey(k);
            _exit(0);
        }
    }
    for (int w = 0; w < kWriters; ++w) {
        int status = 0;
        wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Hive hive;
    ASSERT_TRUE(qor_platform::parseHive(qor_test::readFileBytes(userHive()), hive));
    ASSERT_EQ(hive.keys.size(), 1u);
    EXPECT_EQ(hive.keys[0].values.size(), static_cast<size_t>(kWriters * kValues));
}

}  // namespace
