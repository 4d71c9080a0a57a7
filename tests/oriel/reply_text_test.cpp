// The reply's key lines, the version text, decimal parsing, the server setting and
// what the installer address may be: split, offered, saved as, encoded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oriel/CKeyValueReply.h"
#include "oriel/InstallerUrl.h"
#include "oriel/UpdateSettings.h"

using namespace Oriel;

namespace {

// Passes size() rather than a C string length, so text with a zero byte inside reaches the parser
// whole. The result is copied into a string because the parser ends with this call.
std::string valueOf(const std::string& text, const char* key) {
    CKeyValueReply reply(text.c_str(), text.size());
    return reply.getValue(key);
}

// Runs of blanks and equals signs after the key are skipped, so "URL= =  =y" gives y, but a
// trailing blank stays in the value, and "1 " is not true. A key inside a longer word or inside a
// value does not match, and a lone carriage return ends a line too.
TEST(KeyValueReply, KeysMatchOnlyAtALineStartBeforeBlankOrEquals) {
    const struct {
        const char* text;
        const char* key;
        const char* value;
        bool isTrue;
    } cases[] = {
        {"UPDATE = 1", "UPDATE", "1", true},
        {"UPDATE==1", "UPDATE", "1", true},
        {"UPDATE=1 ", "UPDATE", "1 ", false},
        {"UPDATE=true", "UPDATE", "true", false},
        {"NO_UPDATE=1", "UPDATE", "", false},
        {"NO_UPDATE=1\nUPDATE=0", "UPDATE", "0", false},
        {"UPDATES=1", "UPDATE", "", false},
        {"UPDATE", "UPDATE", "", false},
        {"X=UPDATE=1\r\nUPDATE=1", "UPDATE", "1", true},
        {"URL=http://h/a.exe\r\nUPDATE=1\r\n", "URL", "http://h/a.exe", false},
        {"A=1\rURL=x\r", "URL", "x", false},
        {"URL= =  =y\nURL=z", "URL", "y", false},
        {"", "URL", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueOf(c.text, c.key), c.value) << c.text;
        CKeyValueReply reply(c.text, std::strlen(c.text));
        EXPECT_EQ(reply.isTrue(c.key), c.isTrue) << c.text;
    }
}

TEST(KeyValueReply, StopsAtTheLengthAndAtAZeroByte) {
    const char text[] = "URL=abcdef";
    // Seven bytes are the four of "URL=" and three of the value, though the text itself goes on.
    CKeyValueReply cut(text, 7);
    EXPECT_STREQ(cut.getValue("URL"), "abc");
    // The explicit 18 is needed: built from the literal alone, the string would end at the zero
    // byte after "URL=ab".
    const std::string withZero("URL=ab\0cd\nUPDATE=1", 18);
    EXPECT_EQ(valueOf(withZero, "URL"), "ab");
    EXPECT_EQ(valueOf(withZero, "UPDATE"), "") << "nothing after a zero byte is read";
    // A null text counts as empty even with a length of 12.
    CKeyValueReply none(nullptr, 12);
    EXPECT_STREQ(none.getValue("URL"), "");
}

TEST(KeyValueReply, VersionTextAndLeadingDecimals) {
    char text[16];
    // The three low bytes become the numbers: 0x000A0B0C gives 10, 11 and 12, and the top byte
    // 0x7F of 0x7FFFFFFF is dropped. The longest text, 255.255.255, takes 12 bytes with its
    // terminator, so the buffer of 16 suffices.
    const struct {
        int32_t code;
        const char* text;
    } versions[] = {{0x00010009, "1.0.9"}, {0x000A0B0C, "10.11.12"}, {0x7FFFFFFF, "255.255.255"}, {0, "0.0.0"}};
    for (const auto& v : versions) {
        makeVersionText(text, v.code);
        EXPECT_STREQ(text, v.text) << v.code;
    }
    // Reading stops at the first character that is no digit, a minus sign included, so "-5" gives
    // 0. Too large a number becomes INT64_MAX instead of wrapping around.
    const struct {
        const char* text;
        int64_t value;
    } decimals[] = {{"1700000000abc", 1700000000},
                    {"", 0},
                    {"abc", 0},
                    {"12ab", 12},
                    {"0", 0},
                    {"-5", 0},
                    {"99999999999999999999999", INT64_MAX},
                    {"9223372036854775807", INT64_MAX}};
    for (const auto& d : decimals) EXPECT_EQ(parseDecimal(d.text), d.value) << d.text;
    EXPECT_EQ(parseDecimal(nullptr), 0);
}

TEST(UpdateSettings, ServerSettingIsHostAndOptionalPort) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"updates.example.com", true, "updates.example.com", 80},
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"", false, "", 80},
        {":80", false, "", 80},
        {"host:", false, "", 80},
        {"host:0", false, "", 80},
        {"host:65536", false, "", 80},
        {"host:12a", false, "", 80},
        {"ho st", false, "", 80},
        {"host/path", false, "", 80},
        {"user@host", false, "", 80},
    };
    for (const auto& c : cases) {
        // A new server for each case shows that rejected text leaves the defaults, an empty host
        // and port 80: "host:65536" must not leave "host" behind.
        UpdateServer server;
        EXPECT_EQ(parseUpdateServer(c.text, server), c.ok) << c.text;
        EXPECT_EQ(server.host, c.host) << c.text;
        EXPECT_EQ(server.port, c.port) << c.text;
        EXPECT_EQ(server.isSet(), c.ok) << c.text;
    }
}

TEST(UpdateSettings, BuiltWithoutAServerOrPage) {
    // The build settings are empty unless a build names them.
    EXPECT_FALSE(getUpdateServer().isSet());
    EXPECT_EQ(getDownloadPage(), "");
    setUpdateServer("127.0.0.1", 8080);
    EXPECT_EQ(getUpdateServer().host, "127.0.0.1");
    EXPECT_EQ(getUpdateServer().port, 8080);
    // The setting is valid before this call, so the false result shows that a bad host clears it
    // instead of keeping the old one.
    setUpdateServer("bad host", 8080);
    EXPECT_FALSE(getUpdateServer().isSet());
    setUpdateServer("127.0.0.1", 0);
    EXPECT_FALSE(getUpdateServer().isSet());
    setUpdateServer(nullptr, 80);
    EXPECT_FALSE(getUpdateServer().isSet());
}

TEST(InstallerUrl, SplitsAtTheFirstSlashAfterTheScheme) {
    const struct {
        const char* url;
        const char* host;
        const char* path;
    } cases[] = {
        {"host/dir/setup.exe", "host", "/dir/setup.exe"},
        {"http://host/dir/setup.exe", "host", "/dir/setup.exe"},
        {"host:8080/a", "host:8080", "/a"},
        {"host", "host", ""},
        {"", "", ""},
        {"HTTP://host/a", "HTTP:", "//host/a"},
        {"https://host/a", "https:", "//host/a"},
    };
    for (const auto& c : cases) {
        std::string host, path;
        splitInstallerUrl(c.url, host, path);
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

// The address may omit the port, even with the server on 8080, but a written port must equal the
// server's, so :80 is refused. The whole host is compared: "127.0.0.1.evil" begins like the server
// and still fails. Two dots in a row, control characters and bytes beyond ASCII in the path refuse
// the address too.
TEST(InstallerUrl, OfferedOnlyFromTheServerWithAPlainPath) {
    UpdateServer server;
    server.host = "127.0.0.1";
    server.port = 8080;
    const struct {
        std::string url;
        bool offered;
    } cases[] = {
        {"127.0.0.1/dir/setup.exe", true},
        {"127.0.0.1:8080/dir/setup.exe", true},
        {"127.0.0.1/my file.exe", true},
        {"127.0.0.1/set*up?.exe", true},
        {"127.0.0.1:80/dir/setup.exe", false},
        {"127.0.0.2/dir/setup.exe", false},
        {"127.0.0.1.evil/dir/setup.exe", false},
        {"evil/127.0.0.1/setup.exe", false},
        {"https://127.0.0.1/setup.exe", false},
        {"127.0.0.1", false},
        {"", false},
        {"127.0.0.1/../setup.exe", false},
        {"127.0.0.1/a..b", false},
        {"127.0.0.1/a\r\nX: y", false},
        {"127.0.0.1/a\tb", false},
        {"127.0.0.1/caf\xC3\xA9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOfferableInstallerUrl(c.url, server), c.offered) << c.url;
    // This address has an empty host, just like a default UpdateServer, so comparing hosts alone
    // would accept it.
    EXPECT_FALSE(isOfferableInstallerUrl("/setup.exe", UpdateServer())) << "no server, no offer";
}

// Unwanted characters are dropped and leading dots go; if nothing remains, the name is
// "installer". The limit is 100 characters, extension included: 100 letters followed by "bbb.exe"
// lose the whole tail.
TEST(InstallerUrl, FileNameKeepsPlainCharactersOfTheLastComponent) {
    const std::string hundred(100, 'a');
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"/dir/setup.exe", "setup.exe"},
        {"/set*up?.exe", "setup.exe"},
        {"/my file_v1-2.exe", "my file_v1-2.exe"},
        {"/a/../..\\..\\x.exe", "x.exe"},
        {"/.hidden", "hidden"},
        {"/...exe", "exe"},
        {"/dir/", "installer"},
        {"/***", "installer"},
        {"", "installer"},
        {"/" + hundred + "bbb.exe", hundred},
        {"/caf\xC3\xA9.exe", "caf.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(installerFileName(c.path), c.name) << c.path;
}

TEST(InstallerUrl, NumberedNamesAndPercentEncoding) {
    // The number goes before the last dot, or at the end when there is none.
    EXPECT_EQ(numberedFileName("setup.exe", 1), "setup (1).exe");
    EXPECT_EQ(numberedFileName("setup.tar.gz", 12), "setup.tar (12).gz");
    EXPECT_EQ(numberedFileName("installer", 2), "installer (2)");
    EXPECT_EQ(percentEncode("Orbis2"), "Orbis2");
    EXPECT_EQ(percentEncode("1.0.9"), "1.0.9");
    EXPECT_EQ(percentEncode("WIN_64"), "WIN_64");
    EXPECT_EQ(percentEncode("a-b~c"), "a-b~c");
    // A blank becomes %20, not a plus sign. Encoding works on bytes, so the two UTF-8 bytes of one
    // accented letter give two escapes.
    EXPECT_EQ(percentEncode("a b&c=d?e/f%"), "a%20b%26c%3Dd%3Fe%2Ff%25");
    EXPECT_EQ(percentEncode("\r\n\xC3\xA9"), "%0D%0A%C3%A9");
}

}  // namespace
