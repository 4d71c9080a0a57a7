// The support report: file name, sections, the operating-system naming rules.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <windows.h>

#include "CORE/CoreHelpers.h"
#include "CORE/CoreSupportReport.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The section builders hand over text that the caller must release with free(). This copies it
// into a string and releases it; a null result turns into a visible text, so the comparison fails
// readably instead of crashing.
std::string take(char* text) {
    std::string out = text ? text : "<null>";
    std::free(text);
    return out;
}

// Cuts out what lies between the first occurrence of one marker and the next occurrence of the
// other. A missing marker gives a text in angle brackets that matches no expectation and shows up
// in the failure output.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    size_t a = text.find(from);
    if (a == std::string::npos) return "<no " + from + ">";
    a += from.size();
    size_t b = text.find(to, a);
    return b == std::string::npos ? "<no end>" : text.substr(a, b - a);
}

// A loaded stand-in of a system library, unloaded again at the end.
class LoadedModule {
public:
    explicit LoadedModule(const char* file) {
        // RTLD_LOCAL keeps the module's symbols out of the global scope, so the tests reach its
        // setters through this handle. Opening a file that is already loaded gives the same
        // instance, so a setter works on the state that other users of the module see.
        handle_ = dlopen((std::string(QOR_SYSTEM_MODULES) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LoadedModule() {
        // Gives up this object's reference. Function pointers taken from symbol() must not be used
        // afterwards.
        if (handle_) dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    template <typename F>
    F symbol(const char* name) const {
        // The tests check loaded() first: on Linux a null handle makes dlsym search the global
        // scope instead of failing.
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

class SupportReportTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // The third field is the day of the week, so this is Tuesday, 5 March 2024, 07:08:09.
        SYSTEMTIME clock = {2024, 3, 2, 5, 7, 8, 9, 0};
        qor_platform::setLocalTime(&clock);
        // 16 times 2^30 bytes, which the report prints as 16.00 GB.
        qor_platform::setPhysicalMemory(16ull << 30);
        // With no version record the system section has no lines about the operating system.
        qor_platform::setVersionRecord(nullptr);
        qor_platform::setSystemInfo(nullptr);
        qor_platform::resetSystemMetrics();
    }
    void TearDown() override {
        // These settings reach beyond the fixture object, so they are taken back here; otherwise a
        // later test would see this clock or this memory size.
        qor_platform::setLocalTime(nullptr);
        qor_platform::setPhysicalMemory(0);
        qor_platform::setVersionRecord(nullptr);
        qor_platform::setSystemInfo(nullptr);
        qor_platform::resetSystemMetrics();
        HomeTest::TearDown();
    }
    // User name and rights depend on the machine running the test, so the expected lines are built
    // from the same query that the helper library offers.
    static std::string userLines() {
        char user[256];
        bool admin = getUserNameAndAdmin(user, sizeof user);
        return std::string("\nUser       : ") + user + "\nAdmin      : " + (admin ? "yes" : "no") + "\n";
    }
    static std::string executable() {
        char path[PATH_MAX];
        // readlink() adds no terminator, so the string is built from the returned length. A
        // failure gives an empty path.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    }
};

TEST_F(SupportReportTest, ReportFileOnTheDesktop) {
    writeSupportReport("Example", 44100.0f, 512, "1.0.0", "VST3", "first extra\n", nullptr);
    // The time in the file name has underscores where the report's first line has colons.
    fs::path file = home_.desktop() / "Example_support_2024-03-05 07_08_09.txt";
    ASSERT_TRUE(fs::exists(file));
    const std::string expected =
        "2024-03-05 07:08:09\n\n-\n- System\n-\n\n"
        "\n"
        "Installed memory (RAM): 16.00 GB\n" +
        userLines() +
        "\n-\n- Host\n-\n\n"
        "Executable : " +
        executable() +
        "\n\n"
        "VERSIONINFO\nnot available!\n\n"
        "MaxBufSize : 512\nSamplerate : 44100\nInterface  : VST3\n\n"
        "-\n- Product\n-\n\n"
        "Vendor     : Tarnwick Sound / Brannoch Audio\n"
        "Product    : Example\n"
        "Version    : 1.0.0\n"
        "Platform   : WIN_64\n\n"
        "first extra\n";
    // The complete file is compared, so a change to any heading, blank line or column has to be
    // made in the expected text as well.
    EXPECT_EQ(qor_test::readFileBytes(file), expected);

    // Written anew, with both extra texts.
    writeSupportReport("Example", 44100.0f, 512, "1.0.0", "VST3", "A", "B");
    std::string again = qor_test::readFileBytes(file);
    // The clock stands still, so the second report gets the same file name. The size shows that
    // the file was replaced and not extended: the 12 bytes of the first extra text are gone and
    // the 2 bytes of A and B have come in.
    EXPECT_EQ(again.substr(again.size() - 4), "\n\nAB");
    EXPECT_EQ(again.size(), expected.size() - std::strlen("first extra\n") + 2);
}

TEST_F(SupportReportTest, NoDesktopFolderNoFile) {
    // The missing folder must not be created, and the search through the home folder shows that
    // the report was not put elsewhere in it.
    fs::remove_all(home_.desktop());
    writeSupportReport("Example", 44100.0f, 512, "1.0.0", nullptr, nullptr, nullptr);
    EXPECT_FALSE(fs::exists(home_.desktop()));
    for (const auto& e : fs::recursive_directory_iterator(home_.root()))
        EXPECT_EQ(e.path().filename().string().find("_support_"), std::string::npos) << e.path();
}

TEST_F(SupportReportTest, HostSectionWithoutAndWithVersionInformation) {
    // This call has to come before Version.dll is loaded, because it expects no version
    // information. It also shows the rate printed without decimals and a null interface name
    // printed as unknown.
    std::string host = take(buildHostSection(256, 48000.4f, nullptr));
    EXPECT_NE(
        host.find("VERSIONINFO\nnot available!\n\nMaxBufSize : 256\nSamplerate : 48000\nInterface  : unknown\n\n"),
        std::string::npos);

    // From here on the module is loaded, and the strings set through it appear in the host
    // section.
    LoadedModule version("Version.dll");
    ASSERT_TRUE(version.loaded());
    auto setStrings = version.symbol<void (*)(const char*, const char*, const char*)>("qorSetVersionStrings");
    auto setAvailable = version.symbol<void (*)(int)>("qorSetVersionAvailable");
    ASSERT_TRUE(setStrings && setAvailable);
    setStrings("Host Maker", "Host Program", "1.2.3");
    EXPECT_EQ(between(take(buildHostSection(1, 1.0f, "AAX")), "VERSIONINFO\n", "MaxBufSize"),
              "Name       : Host Program\nVendor     : Host Maker\nVersion    : 1.2.3\n");
    // 400 characters are cut to 255, and the null vendor set along with them is printed as
    // unknown.
    std::string longName(400, 'n');
    setStrings(nullptr, longName.c_str(), "2.0");
    EXPECT_EQ(between(take(buildHostSection(1, 1.0f, "AAX")), "VERSIONINFO\n", "MaxBufSize"),
              "Name       : " + std::string(255, 'n') + "\nVendor     : unknown\nVersion    : 2.0\n");
    setAvailable(0);
    EXPECT_EQ(between(take(buildHostSection(1, 1.0f, "AAX")), "VERSIONINFO\n", "MaxBufSize"), "not available!\n\n");
    // Switched on again so that the module is not left answering without version information.
    setAvailable(1);
}

TEST_F(SupportReportTest, ProcessorLinesFromTheMachineKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Hardware\\Description\\System\\CentralProcessor\\0", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The values are stored as UTF-16, and the report gives UTF-8: the last letter of the vendor,
    // U+00E9, becomes the two bytes C3 A9.
    const std::u16string name = u"Test CPU @ 3.00GHz", id = u"Family 6 Model 1", vendor = u"Vendor\u00e9";
    // The size counts bytes, not characters, and includes the terminator, hence (n + 1) * 2.
    RegSetValueExW(key, u"ProcessorNameString", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * 2));
    RegSetValueExW(key, u"Identifier", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                   static_cast<DWORD>((id.size() + 1) * 2));
    RegSetValueExW(key, u"VendorIdentifier", 0, REG_SZ, reinterpret_cast<const BYTE*>(vendor.c_str()),
                   static_cast<DWORD>((vendor.size() + 1) * 2));
    RegCloseKey(key);
    // 3 times 2^29 is 1.5 times 2^30, which checks the decimals of the memory line.
    qor_platform::setPhysicalMemory(3ull << 29);
    EXPECT_EQ(between(take(buildSystemSection()), "-\n- System\n-\n\n", "\nUser"),
              "\nProcessor  : Test CPU @ 3.00GHz\nIdentifier : Family 6 Model 1\nVendor     : Vendor\xC3\xA9\n\n"
              "Installed memory (RAM): 1.50 GB\n");
}

// One row of platform answers and the name that must come out of them. The version numbers choose
// the system, and product type, suite bits, architecture, edition and the R2 metric narrow it
// down.
struct NamingCase {
    DWORD major, minor;
    BYTE productType;
    WORD suite;
    WORD architecture;
    DWORD edition;  // what GetProductInfo answers
    int serverR2;
    const char* expected;  // from "Microsoft " up to "Installed memory"
};

TEST_F(SupportReportTest, OperatingSystemNamingRows) {
    // The setters for architecture and edition live in this module, so it has to stay loaded while
    // the rows run.
    LoadedModule kernel("kernel32.dll");
    ASSERT_TRUE(kernel.loaded());
    auto setArchitecture = kernel.symbol<void (*)(WORD)>("qorSetNativeArchitecture");
    auto setProductType = kernel.symbol<void (*)(DWORD)>("qorSetProductType");
    ASSERT_TRUE(setArchitecture && setProductType);
    const WORD x64 = PROCESSOR_ARCHITECTURE_AMD64, x86 = PROCESSOR_ARCHITECTURE_INTEL,
               ia64 = PROCESSOR_ARCHITECTURE_IA64;
    const std::string s64 = "\nSystem type: 64-bit Operating System\n\n";
    // With major version 6 the product type separates the client name from the server name, and
    // the edition number adds the rest; number 5 and number 0 add nothing. Version 5.2 covers
    // several systems: the R2 metric, the suite bits 0x2000 and 0x8000, or product type 1 on x64
    // each give a name of their own. The other rows become Windows Server 2003 with an edition
    // chosen by architecture and suite. Version 10.0 gets no name, even with an edition number
    // that 6.2 turns into Professional.
    const NamingCase cases[] = {
        {6, 0, 1, 0, x64, 1, 0, "Windows Vista Ultimate Edition"},
        {6, 0, 3, 0, x64, 8, 0, "Windows Server 2008 Datacenter Edition"},
        {6, 1, 1, 0, x64, 3, 0, "Windows 7 Home Premium Edition"},
        {6, 1, 3, 0, x64, 7, 0, "Windows Server 2008 R2 Standard Edition"},
        {6, 2, 1, 0, x64, 48, 0, "Windows 8 Professional"},
        {6, 2, 3, 0, x64, 12, 0, "Windows Server 2012 Datacenter Edition (core installation)"},
        {6, 3, 1, 0, x64, 4, 0, "Enterprise Edition"},
        {6, 1, 1, 0, x64, 5, 0, "Windows 7 "},
        {6, 1, 1, 0, x64, 0, 0, "Windows 7 "},
        {5, 2, 3, 0, x86, 0, 1, "Windows Server 2003 R2, Standard Edition"},
        {5, 2, 3, 0x2000, x86, 0, 0, "Windows Storage Server 2003Standard Edition"},
        {5, 2, 3, 0x8000, x86, 0, 0, "Windows Home ServerStandard Edition"},
        {5, 2, 1, 0, x64, 0, 0, "Windows XP Professional x64 Edition"},
        {5, 2, 1, 0, x86, 0, 0, "Windows Server 2003, "},
        {5, 2, 3, 0x80, ia64, 0, 0, "Windows Server 2003, Datacenter Edition for Itanium-based Systems"},
        {5, 2, 3, 0x2, ia64, 0, 0, "Windows Server 2003, Enterprise Edition for Itanium-based Systems"},
        {5, 2, 3, 0, ia64, 0, 0, "Windows Server 2003, "},
        {5, 2, 3, 0x80, x64, 0, 0, "Windows Server 2003, Datacenter x64 Edition"},
        {5, 2, 3, 0x2, x64, 0, 0, "Windows Server 2003, Enterprise x64 Edition"},
        {5, 2, 3, 0, x64, 0, 0, "Windows Server 2003, Standard x64 Edition"},
        {5, 2, 3, 0x4000, x86, 0, 0, "Windows Server 2003, Compute Cluster Edition"},
        {5, 2, 3, 0x80, x86, 0, 0, "Windows Server 2003, Datacenter Edition"},
        {5, 2, 3, 0x2, x86, 0, 0, "Windows Server 2003, Enterprise Edition"},
        {5, 2, 3, 0x400, x86, 0, 0, "Windows Server 2003, Web Edition"},
        {5, 2, 3, 0, x86, 0, 0, "Windows Server 2003, Standard Edition"},
        {5, 1, 1, 0x200, x86, 0, 0, "Windows XP Home Edition"},
        {5, 1, 1, 0, x86, 0, 0, "Windows XP Professional"},
        {5, 0, 1, 0, x86, 0, 0, "Windows 2000 Professional"},
        {5, 0, 3, 0x80, x86, 0, 0, "Windows 2000 Datacenter Server"},
        {5, 0, 3, 0x2, x86, 0, 0, "Windows 2000 Advanced Server"},
        {5, 0, 3, 0, x86, 0, 0, "Windows 2000 Server"},
        {10, 0, 1, 0, x64, 48, 0, ""},
    };
    for (const NamingCase& c : cases) {
        // The expected name labels a failure, since the rows differ in little else that could be
        // read from the output.
        SCOPED_TRACE(c.expected);
        OSVERSIONINFOEXW v = {};
        v.dwMajorVersion = c.major;
        v.dwMinorVersion = c.minor;
        v.dwBuildNumber = 7600;
        v.dwPlatformId = VER_PLATFORM_WIN32_NT;
        v.wProductType = c.productType;
        v.wSuiteMask = c.suite;
        qor_platform::setVersionRecord(&v);
        // Set in every row, also to 0, so that the R2 answer of one row does not carry over to the
        // next.
        qor_platform::setSystemMetric(SM_SERVERR2, c.serverR2);
        setArchitecture(c.architecture);
        setProductType(c.edition);
        // The line about the system type appears from major version 6 on. The rows from there on
        // use x64, so one text is enough; older versions end in blank lines.
        std::string tail = "\nBuild 7600\n" + (c.major >= 6 ? s64 : std::string("\n\n"));
        EXPECT_EQ(between(take(buildSystemSection()), "-\n- System\n-\n\n", "Installed memory"),
                  "Microsoft " + std::string(c.expected) + tail);
    }
}

TEST_F(SupportReportTest, EditionsByProductType) {
    LoadedModule kernel("kernel32.dll");
    ASSERT_TRUE(kernel.loaded());
    auto setProductType = kernel.symbol<void (*)(DWORD)>("qorSetProductType");
    auto setArchitecture = kernel.symbol<void (*)(WORD)>("qorSetNativeArchitecture");
    // With an Intel architecture the system type reads 32-bit, the counterpart to the x64 rows of
    // the naming test.
    setArchitecture(PROCESSOR_ARCHITECTURE_INTEL);
    // Several numbers may share a name, such as 4 and 10. Numbers without a name, here 16 and 99,
    // leave just the system name and the space behind it.
    const struct {
        DWORD type;
        const char* edition;
    } editions[] = {{1, "Ultimate Edition"},
                    {2, "Home Basic Edition"},
                    {3, "Home Premium Edition"},
                    {4, "Enterprise Edition"},
                    {6, "Business Edition"},
                    {7, "Standard Edition"},
                    {8, "Datacenter Edition"},
                    {9, "Small Business Server"},
                    {10, "Enterprise Edition"},
                    {11, "Starter Edition"},
                    {12, "Datacenter Edition (core installation)"},
                    {13, "Standard Edition (core installation)"},
                    {14, "Enterprise Edition (core installation)"},
                    {15, "Enterprise Edition for Itanium-based Systems"},
                    {17, "Web Server Edition"},
                    {18, "Cluster Server Edition"},
                    {25, "Small Business Server Premium Edition"},
                    {48, "Professional"},
                    {16, ""},
                    {99, ""}};
    OSVERSIONINFOEXW v = {};
    v.dwMajorVersion = 6;
    v.dwMinorVersion = 1;
    v.dwBuildNumber = 7601;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.wProductType = 1;
    const std::u16string sp = u"Service Pack 1";
    // Copies the terminator too, in bytes of UTF-16. The service pack then gets a line of its own
    // between the name and the build number.
    std::memcpy(v.szCSDVersion, sp.c_str(), (sp.size() + 1) * 2);
    qor_platform::setVersionRecord(&v);
    for (const auto& e : editions) {
        setProductType(e.type);
        EXPECT_EQ(between(take(buildSystemSection()), "-\n- System\n-\n\n", "Installed memory"),
                  std::string("Microsoft Windows 7 ") + e.edition +
                      "\nService Pack 1\n\nBuild 7601\n\nSystem type: 32-bit Operating System\n\n")
            << e.type;
    }
}

TEST_F(SupportReportTest, RecordsThatNameNoSystem) {
    // The first row has a platform other than NT, the second is NT with a major version below 5.
    // Either one suppresses all lines about the system, and a single line break is left.
    const struct {
        DWORD platform, major;
        WORD architecture;
    } cases[] = {{1, 6, PROCESSOR_ARCHITECTURE_AMD64}, {2, 4, PROCESSOR_ARCHITECTURE_AMD64}};
    for (const auto& c : cases) {
        OSVERSIONINFOEXW v = {};
        v.dwPlatformId = c.platform;
        v.dwMajorVersion = c.major;
        qor_platform::setVersionRecord(&v);
        EXPECT_EQ(between(take(buildSystemSection()), "-\n- System\n-\n\n", "Installed memory"), "\n");
    }
    // Without the kernel32 look-up the architecture comes from GetSystemInfo.
    OSVERSIONINFOEXW v = {};
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.dwMajorVersion = 10;
    v.dwBuildNumber = 19045;
    qor_platform::setVersionRecord(&v);
    SYSTEM_INFO info = {};
    // The other tests get 32 or 64 from Intel and AMD64. ARM64 supplies no number, so the text
    // before -bit stays empty.
    info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    qor_platform::setSystemInfo(&info);
    EXPECT_EQ(between(take(buildSystemSection()), "-\n- System\n-\n\n", "Installed memory"),
              "Microsoft \nBuild 19045\n\nSystem type: -bit Operating System\n\n");
}

}  // namespace
