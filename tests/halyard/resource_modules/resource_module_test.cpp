// Two modules in one process, each reading its own embedded packs.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

namespace {

typedef int (*ReadFn)(const char*, const char*, char*, int);

struct Module {
    explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle) read = reinterpret_cast<ReadFn>(dlsym(handle, "resourceModuleRead"));
    }
    ~Module() {
        if (handle) dlclose(handle);
    }
    // The entry's text, or "<missing>".
    std::string entry(const char* pack, const char* name) const {
        char buffer[4096];
        int n = read ? read(pack, name, buffer, sizeof buffer) : -1;
        return n < 0 ? std::string("<missing>") : std::string(buffer, static_cast<size_t>(n));
    }
    void* handle;
    ReadFn read = nullptr;
};

TEST(ResourceModules, EachModuleReadsItsOwnPacks) {
    Module a(RESOURCE_MODULE_A), b(RESOURCE_MODULE_B);
    ASSERT_NE(a.handle, nullptr) << dlerror();
    ASSERT_NE(b.handle, nullptr) << dlerror();
    ASSERT_NE(a.read, nullptr);
    ASSERT_NE(b.read, nullptr);

    EXPECT_EQ(a.entry("TESTPACK", "same.txt"), "the bytes of module a");
    EXPECT_EQ(b.entry("TESTPACK", "same.txt"), "the bytes of module b");
    // Resource names ignore letter case; entry names do not.
    EXPECT_EQ(b.entry("testpack", "same.txt"), "the bytes of module b");
    EXPECT_EQ(a.entry("TESTPACK", "SAME.TXT"), "<missing>");

    std::string longA;
    for (int i = 0; i < 40; ++i) longA += "compressible text of module a. ";
    EXPECT_EQ(a.entry("TESTPACK", "texts/long.txt"), longA);

    // Module a's second pack; module b has none of that name.
    EXPECT_EQ(a.entry("SecondPack", "same.txt"), "second pack of module a");
    EXPECT_EQ(b.entry("SecondPack", "same.txt"), "<missing>");
}

}  // namespace
