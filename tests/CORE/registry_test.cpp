// Registry settings with fall-back and write-back, and the content location.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "CORE/CoreRegistry.h"
#include "registry_seed.h"
#include "test_support.h"

namespace {

using qor_test::registryBytes;
using qor_test::regSzBytes;
using qor_test::seedMachineText;

const char kKey[] = "Software\\TARNWICK\\QOR Orbis 2\\";

class RegistrySettings : public qor_test::HomeTest {
protected:
    std::optional<std::string> user(const char* name) { return registryBytes(HKEY_CURRENT_USER, kKey, name); }
    char out[1024];
};

TEST_F(RegistrySettings, VendorKeyPathIsBuiltFromMakerAndProduct) {
    char buffer[260];
    EXPECT_STREQ(makeVendorKeyPath(buffer, "TARNWICK", "Updater"), "Software\\TARNWICK\\Updater\\");
    EXPECT_STREQ(vendorRegistryKey, kKey);
}

TEST_F(RegistrySettings, MissingValueGivesDefaultAndStoresIt) {
    EXPECT_FALSE(readRegistryString(kKey, "DefaultBufferSize", out, "60"));
    EXPECT_STREQ(out, "60");
    EXPECT_EQ(user("DefaultBufferSize"), regSzBytes("60"));
    // Now it is found in the current user's hive.
    EXPECT_TRUE(readRegistryString(kKey, "DefaultBufferSize", out, "90"));
    EXPECT_STREQ(out, "60");
}

TEST_F(RegistrySettings, EmptyOrNullDefaultWritesNothingExceptInTheCoreForm) {
    EXPECT_FALSE(readRegistryString(kKey, "A", out, ""));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(readRegistryString(kKey, "B", out, nullptr));
    EXPECT_FALSE(user("A").has_value());
    EXPECT_FALSE(user("B").has_value());
    EXPECT_FALSE(readRegistryStringCore(kKey, "C", out, ""));
    EXPECT_EQ(user("C"), regSzBytes(""));
}

TEST_F(RegistrySettings, LocalMachineValueIsReturnedAndCopied) {
    ASSERT_TRUE(seedMachineText(kKey, "Machine", "from machine"));
    ASSERT_TRUE(seedMachineText(kKey, "EmptyMachine", ""));
    EXPECT_TRUE(readRegistryString(kKey, "Machine", out, "default"));
    EXPECT_STREQ(out, "from machine");
    EXPECT_EQ(user("Machine"), regSzBytes("from machine"));

    // An empty local-machine value is returned but copied only by the Core form.
    EXPECT_TRUE(readRegistryString(kKey, "EmptyMachine", out, "default"));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(user("EmptyMachine").has_value());
    EXPECT_TRUE(readRegistryStringCore(kKey, "EmptyMachine", out, "default"));
    EXPECT_EQ(user("EmptyMachine"), regSzBytes(""));
}

TEST_F(RegistrySettings, CurrentUserWinsOverLocalMachine) {
    ASSERT_TRUE(seedMachineText(kKey, "Both", "machine"));
    ASSERT_TRUE(writeRegistryString(kKey, "Both", "user"));
    EXPECT_TRUE(readRegistryString(kKey, "Both", out, nullptr));
    EXPECT_STREQ(out, "user");
}

TEST_F(RegistrySettings, WriteStoresTwoBytesPerUnitAndTerminator) {
    const char* text = "Caf\xC3\xA9 \xE2\x82\xAC";  // 6 units
    ASSERT_TRUE(writeRegistryString(kKey, "Text", text));
    std::optional<std::string> bytes = user("Text");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 2u * 6 + 2);
    EXPECT_EQ(*bytes, regSzBytes(text));
    EXPECT_TRUE(readRegistryString(kKey, "Text", out, nullptr));
    EXPECT_STREQ(out, text);

    // An empty value is refused by the framework form and leaves the old one.
    EXPECT_FALSE(writeRegistryString(kKey, "Text", ""));
    EXPECT_EQ(user("Text"), regSzBytes(text));
    EXPECT_TRUE(writeRegistryStringCore(kKey, "Text", ""));
    EXPECT_EQ(user("Text"), regSzBytes(""));
}

TEST_F(RegistrySettings, FrameworkWritesAtMost2047CharactersCoreWritesAll) {
    const std::string text(3000, 'v');
    ASSERT_TRUE(writeRegistryString(kKey, "Cut", text.c_str()));
    EXPECT_EQ(user("Cut"), regSzBytes(text.substr(0, 2047)));
    ASSERT_TRUE(writeRegistryStringCore(kKey, "Whole", text.c_str()));
    EXPECT_EQ(user("Whole"), regSzBytes(text));
    // The Core form refuses key paths and names beyond its 1024-unit buffers.
    const std::string longName(1024, 'n');
    EXPECT_FALSE(writeRegistryStringCore(kKey, longName.c_str(), "x"));
    EXPECT_TRUE(writeRegistryString(kKey, longName.c_str(), "x"));
}

TEST_F(RegistrySettings, ReadLimitIs258Characters) {
    const std::string fits(258, 'x'), tooLong(259, 'y');
    ASSERT_TRUE(writeRegistryString(kKey, "Fits", fits.c_str()));
    EXPECT_TRUE(readRegistryString(kKey, "Fits", out, nullptr));
    EXPECT_EQ(std::string(out), fits);

    // Too long to read: not found, and the stored value is neither replaced by
    // the default nor by the local machine's value.
    ASSERT_TRUE(writeRegistryString(kKey, "Long", tooLong.c_str()));
    EXPECT_FALSE(readRegistryString(kKey, "Long", out, "60"));
    EXPECT_STREQ(out, "60");
    EXPECT_EQ(user("Long"), regSzBytes(tooLong));
    ASSERT_TRUE(seedMachineText(kKey, "Long", "machine"));
    EXPECT_TRUE(readRegistryStringCore(kKey, "Long", out, "60"));
    EXPECT_STREQ(out, "machine");
    EXPECT_EQ(user("Long"), regSzBytes(tooLong));
}

TEST_F(RegistrySettings, DataWithoutTerminatorReadsAsTerminatedText) {
    std::string bytes = regSzBytes("abc");
    bytes.resize(bytes.size() - 2);
    ASSERT_TRUE(qor_test::seedMachineValue(kKey, "Raw", REG_SZ, bytes));
    EXPECT_TRUE(readRegistryString(kKey, "Raw", out, nullptr));
    EXPECT_STREQ(out, "abc");
    // 519 bytes: the buffer's last unit is half filled and must still end the text.
    std::string odd(519, 'a');
    ASSERT_TRUE(qor_test::seedMachineValue(kKey, "Odd", REG_SZ, odd));
    EXPECT_TRUE(readRegistryString(kKey, "Odd", out, nullptr));
    std::string expected;
    for (int i = 0; i < 259; ++i) expected += "\xE6\x85\xA1";  // U+6161
    EXPECT_EQ(std::string(out), expected + "a");
}

TEST_F(RegistrySettings, DamagedUserHiveIsKeptAndReadsFallBack) {
    std::filesystem::path hive = home_.configHome() / "Tarnwick/HKEY_CURRENT_USER.hive";
    std::filesystem::create_directories(hive.parent_path());
    const std::string damaged = "QORHIVE 1\n[Software\\TARNWICK]\n\"x\"=zz\n";
    home_.writeFile(std::filesystem::relative(hive, home_.root()).string(), damaged);
    ASSERT_TRUE(seedMachineText(kKey, "Setting", "machine"));

    EXPECT_TRUE(readRegistryString(kKey, "Setting", out, "60"));
    EXPECT_STREQ(out, "machine");
    EXPECT_FALSE(readRegistryString(kKey, "Other", out, "60"));
    EXPECT_STREQ(out, "60");
    EXPECT_FALSE(writeRegistryString(kKey, "Setting", "user"));
    EXPECT_EQ(qor_test::readFileBytes(hive), damaged);
}

TEST_F(RegistrySettings, ContentLocationIsComputedStoredThenRead) {
    const std::string expected = home_.dataHome().string() + "/Tarnwick/QOR Orbis2/Glaciate";
    EXPECT_EQ(std::string(getContentLocation("Glaciate")), expected);
    EXPECT_EQ(user("ContentLocation_Glaciate"), regSzBytes(expected));

    // A stored location is returned as stored, backslashes included.
    setContentLocation("Glaciate", "D:\\Presets\\Glaciate");
    EXPECT_STREQ(getContentLocation("Glaciate"), "D:\\Presets\\Glaciate");
    // An empty path is not stored.
    setContentLocation("Glaciate", "");
    EXPECT_STREQ(getContentLocation("Glaciate"), "D:\\Presets\\Glaciate");
}

// Each instance asks for its location: one changed behind this program's back,
// in place at its size straight after a read, is what the next one is given,
// and without the user's hive the location is made and stored anew.
TEST_F(RegistrySettings, ContentLocationFollowsChangesOfTheHiveFile) {
    setContentLocation("Glaciate", "D:\\Presets\\AAAA");
    EXPECT_STREQ(getContentLocation("Glaciate"), "D:\\Presets\\AAAA");
    const std::string hive = qor_platform::hiveFilePath(HKEY_CURRENT_USER);
    std::string text = qor_test::readFileBytes(hive);
    const std::string from = "4100410041004100";  // "AAAA" as UTF-16 in hex
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "4200420042004200");
    {
        std::fstream file(hive, std::ios::binary | std::ios::in | std::ios::out);
        file.write(text.data(), std::streamsize(text.size()));
    }
    EXPECT_STREQ(getContentLocation("Glaciate"), "D:\\Presets\\BBBB");
    std::filesystem::remove(hive);
    const std::string made = home_.dataHome().string() + "/Tarnwick/QOR Orbis2/Glaciate";
    EXPECT_EQ(std::string(getContentLocation("Glaciate")), made);
    EXPECT_EQ(user("ContentLocation_Glaciate"), regSzBytes(made));
}

TEST_F(RegistrySettings, ContentLocationWithoutSpecialFolderIsEmptyAndNotStored) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_STREQ(getContentLocation("Tonelift"), "");
    EXPECT_FALSE(user("ContentLocation_Tonelift").has_value());
}

}  // namespace
