/*
 * Serves named byte arrays from one process-wide pack and counts how the toolkit uses it. A gtest
 * environment loads two font files into the pack, then hands the four callbacks to
 * Velum::setResourcePackAccess. After that, get copies an entry into a new buffer and release
 * deletes it, with handedOut tracking the difference. The pack keeps its state from test to test,
 * so a test that changes entries or flags has to put them back.
 */
#include "fake_pack.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "velum/VelumResources.h"

namespace velum_test {

const char kRegularFontFile[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kBoldFontFile[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

FakePack& fakePack() {
    static FakePack pack;
    return pack;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static bool fakeOpen() {
    ++fakePack().opens;
    fakePack().open = true;
    return true;
}

static const uint8_t* fakeGet(const char* name, uint32_t* size) {
    if (fakePack().closedUntilOpened && !fakePack().open) return nullptr;
    // A std::string must not be built from a null pointer, so a null name is looked up as the
    // empty string.
    auto it = fakePack().entries.find(name ? name : "");
    if (it == fakePack().entries.end()) return nullptr;
    // A fresh buffer per request, as the pack reader hands them out.
    auto* copy = new uint8_t[it->second.size() + 1];
    std::memcpy(copy, it->second.data(), it->second.size());
    *size = static_cast<uint32_t>(it->second.size());
    ++fakePack().handedOut;
    return copy;
}

static void fakeRelease(const uint8_t* bytes) {
    // A failed get returns null without counting it, so releasing null must leave handedOut alone.
    if (!bytes) return;
    delete[] bytes;
    --fakePack().handedOut;
}

static void fakeClose() {
    ++fakePack().closes;
    fakePack().open = false;
}

void installFakePack() {
    Velum::ResourcePackAccess access;
    access.open = fakeOpen;
    access.get = fakeGet;
    access.release = fakeRelease;
    access.close = fakeClose;
    Velum::setResourcePackAccess(access);
}

namespace {

// The shared font descriptors are built on first use: the pack must hold both faces by then.
class FakePackEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        fakePack().entries["arial.ttf"] = readFile(kRegularFontFile);
        fakePack().entries["arialbd.ttf"] = readFile(kBoldFontFile);
        // readFile gives an empty vector for a file it can't open; the assertion stops here,
        // before the pack is installed.
        ASSERT_FALSE(fakePack().entries["arial.ttf"].empty());
        ASSERT_FALSE(fakePack().entries["arialbd.ttf"].empty());
        installFakePack();
    }
};

// Registered during static initialization, so SetUp runs before the first test. gtest takes
// ownership of the environment object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FakePackEnvironment);

}  // namespace
}  // namespace velum_test
