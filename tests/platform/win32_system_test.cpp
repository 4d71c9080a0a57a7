// System information, accounts, message boxes and handle closing of the Win32 layer.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "test_support.h"

namespace {

TEST(SystemInfo, VersionRecordSizesAndScripting) {
    OSVERSIONINFOEXW v = {};
    // 100 is the size of neither record, so the call must refuse it. The size field is how the
    // callee tells which of the two layouts it was given.
    v.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)));
    // Five DWORDs and 128 UTF-16 units make 20 + 256 = 276 bytes; the extended record adds three
    // WORDs and two BYTEs, 284 in all.
    static_assert(sizeof(OSVERSIONINFOEXW) == 284, "record size");
    static_assert(sizeof(OSVERSIONINFOW) == 276, "record size");
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)));
    EXPECT_EQ(v.dwPlatformId, 0u);
    EXPECT_EQ(v.dwMajorVersion, 0u);

    // The size field of the scripted record stays 0. The calls below must still succeed for both
    // layouts, and the caller's own size of 284 must come back rather than that 0.
    OSVERSIONINFOEXW scripted = {};
    scripted.dwMajorVersion = 6;
    scripted.dwPlatformId = VER_PLATFORM_WIN32_NT;
    scripted.wProductType = 3;
    qor_platform::setVersionRecord(&scripted);
    OSVERSIONINFOW plain = {};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExW(&plain));
    EXPECT_EQ(plain.dwMajorVersion, 6u);
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)));
    EXPECT_EQ(v.wProductType, 3);
    EXPECT_EQ(v.dwOSVersionInfoSize, 284u);
    // The scripted record outlasts a single call, so it is dropped here to keep it from reaching
    // later tests in the same process.
    qor_platform::setVersionRecord(nullptr);
}

TEST(SystemInfo, MemoryClockAndMetrics) {
    MEMORYSTATUSEX m = {};
    // dwLength is still 0 here, and the call demands the exact record size.
    EXPECT_FALSE(GlobalMemoryStatusEx(&m));
    m.dwLength = sizeof m;
    ASSERT_TRUE(GlobalMemoryStatusEx(&m));
    EXPECT_GT(m.ullTotalPhys, 0u);
    qor_platform::setPhysicalMemory(1ull << 34);
    ASSERT_TRUE(GlobalMemoryStatusEx(&m));
    EXPECT_EQ(m.ullTotalPhys, 1ull << 34);
    qor_platform::setPhysicalMemory(0);

    // The third field is the day of the week, so this is Tuesday, 5 March 2024, 07:08:09.010.
    SYSTEMTIME t = {2024, 3, 2, 5, 7, 8, 9, 10};
    qor_platform::setLocalTime(&t);
    SYSTEMTIME read = {};
    GetLocalTime(&read);
    // SYSTEMTIME is eight WORDs without padding, so comparing raw bytes compares exactly the
    // fields.
    EXPECT_EQ(std::memcmp(&read, &t, sizeof t), 0);
    qor_platform::setLocalTime(nullptr);
    GetLocalTime(&read);
    // Without a scripted time the real clock answers, which can only be bounded from below.
    EXPECT_GE(read.wYear, 2024);

    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
    qor_platform::setSystemMetric(SM_SERVERR2, 1);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 1);
    qor_platform::resetSystemMetrics();
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
}

// Code that probes for an optional procedure often passes the result of GetModuleHandleW straight
// to GetProcAddress. Both steps must therefore answer null, the second one even for a null module.
TEST(SystemInfo, ProceduresOfLoadedModulesOnly) {
    EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "GetProductInfo"), nullptr);
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetProcAddress(program, "no_such_procedure_here"), nullptr);
}

TEST(SystemInfo, ProcessorValuesFromCpuInfo) {
    // The second processor block names another vendor and model, so the expected values show that
    // the first block wins. Tabs and spaces before the colon vary between the two texts.
    const std::string intel =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
        "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\n\n"
        "processor\t: 1\nvendor_id\t: Other\nmodel name\t: Second\n";
    const std::string amd = "vendor_id : AuthenticAMD\ncpu family : 23\nmodel : 113\nstepping : 0\n";
    const struct {
        const std::string* text;
        const char* value;
        const char* expected;  // null: not there
    } cases[] = {
        {&intel, "ProcessorNameString", "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"},
        {&intel, "Identifier", "Intel64 Family 6 Model 158 Stepping 10"},
        {&intel, "VendorIdentifier", "GenuineIntel"},
        {&amd, "Identifier", "AMD64 Family 23 Model 113 Stepping 0"},
        {&amd, "ProcessorNameString", nullptr},
        {&intel, "Unknown", nullptr},
    };
    // Identifier is put together from several lines: the vendor selects the Intel64 or AMD64
    // prefix, then family, model and stepping follow. The return value tells whether the value
    // exists, and the text is compared only when it does.
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(qor_platform::processorValueFromCpuInfo(*c.text, c.value, value), c.expected != nullptr) << c.value;
        if (c.expected) {
            EXPECT_EQ(value, c.expected);
        }
    }
}

TEST(Accounts, TokenUserNameAndAdministrators) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    // The first call has no room, so it fails but reports the size in needed; the second call
    // fills a buffer of that size.
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::string buffer(needed, '\0');
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed));
    // The record and the SID it points to lie in buffer, so buffer must stay alive and unchanged
    // in size while user is in use.
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // Two units hold one character and the terminator. A longer account name does not fit, so the
    // lookup fails and reports the length it needs.
    WCHAR name[2], domain[260];
    DWORD nameLength = 2, domainLength = 260;
    SID_NAME_USE use;
    EXPECT_FALSE(LookupAccountSidW(nullptr, user, name, &nameLength, domain, &domainLength, &use));
    EXPECT_GT(nameLength, 1u);
    BOOL member = FALSE;
    ASSERT_TRUE(CheckTokenMembership(nullptr, user, &member));
    EXPECT_TRUE(member);

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &admins));
    ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
    // Membership of the administrators group stands for running as root, so the expected answer
    // depends on who runs the test.
    EXPECT_EQ(member != FALSE, ::geteuid() == 0);
    FreeSid(admins);
    EXPECT_TRUE(CloseHandle(token));
}

// Each step sets a stronger variable while the weaker ones stay set: LC_ALL beats LC_MESSAGES,
// which beats LANG. With none of them set the answer is US English, 0x0409.
TEST(Language, LocaleIdentifierFromTheEnvironment) {
    const char* saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string copies[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        // Later changes to the environment may invalidate the pointer from getenv, so the text is
        // copied. After that, saved only tells whether the variable was set.
        if (saved[i]) copies[i] = saved[i];
        unsetenv(names[i]);
    }
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultLCID(), 0x040Cu);
    setenv("LC_MESSAGES", "de_DE", 1);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
    setenv("LC_ALL", "ja_JP", 1);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], copies[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(Handles, ClosedOrUnknownHandlesAreNeverRead) {
    HANDLE file = CreateFileW(u"/dev/null", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    // Nothing is opened between the two closes, so the old handle value cannot have been given out
    // again.
    EXPECT_FALSE(CloseHandle(file));  // already closed
    // Memory that looks like a file object but was never handed out.
    uint32_t lookalike[4] = {0x51464C45u, 0, 0, 0};
    // What the memory holds must not matter: an address that no call returned is refused by
    // closing and reading alike.
    EXPECT_FALSE(CloseHandle(lookalike));
    DWORD read = 0;
    char byte;
    EXPECT_FALSE(ReadFile(lookalike, &byte, 1, &read, nullptr));
}

TEST(MessageBoxes, DefaultsAndFailure) {
    // Clears requests recorded earlier, so the count of four below covers this test alone.
    qor_platform::resetDialogScript();
    // Without a scripted answer the box picks the declining button where there is one: Cancel or
    // No, and OK only when it stands alone.
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO), IDNO);
    // Scripts the result 0, which MessageBoxW returns on failure. The failed box is still recorded
    // as the fourth request.
    qor_test::answerDialog("messagebox", 0);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OK), 0);
    auto requests = qor_platform::dialogRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].text, "t");
    EXPECT_EQ(requests[0].caption, "c");
    qor_platform::resetDialogScript();
}

}  // namespace
