/*
 * Checks how resources embedded in a module reach fonts and bitmaps, using three sources: font
 * packs, an explicitly opened picture pack and Win32 resources of type PNG. Expected bytes come
 * from disk through readFile and are compared with what the descriptors and bitmaps deliver. The
 * picture test depends on order: an entry is found only between openResourcePack and
 * closeResourcePacks, while pixels already loaded outlive the pack. Bitmaps are reference counted,
 * so each test ends by calling forget on those it created.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "halyard/ResourcePack.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"
#include "velum/VelumResources.h"

using namespace Velum;

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives an empty vector rather than an error, because the
    // iterator is at its end from the start. That is why the tests assert that the result is not
    // empty.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kSeeds = std::string(QOR_SOURCE_DIR) + "/tests/fuzz/corpus/png_bitmap/";

}  // namespace

TEST(ModulePack, FontDescriptorsCopyBothFacesFromTheModulesFontPack) {
    const std::vector<uint8_t> regular = readFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    const std::vector<uint8_t> bold = readFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
    ASSERT_FALSE(regular.empty());
    for (CFontDesc* desc : {getDefaultFontDesc(), getSecondFontDesc()}) {
        // The getters hand out descriptors this test does not own, so the style is noted here and
        // put back at the end of each round.
        const int32_t saved = desc->getStyle();
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        desc->setStyle(0);
        desc->getFontData(bytes, count);
        // The sizes must match before memcmp runs, since it reads regular.size() bytes from the
        // returned pointer.
        ASSERT_EQ(count, static_cast<int32_t>(regular.size()));
        EXPECT_EQ(std::memcmp(bytes, regular.data(), regular.size()), 0);
        desc->setStyle(1);
        desc->getFontData(bytes, count);
        ASSERT_EQ(count, static_cast<int32_t>(bold.size()));
        EXPECT_EQ(std::memcmp(bytes, bold.data(), bold.size()), 0);
        EXPECT_STREQ(desc->getFaceName(), "arialbd.ttf");
        desc->setStyle(saved);
    }
    EXPECT_EQ(getResourceCount(), -1);  // the font pack was closed again
}

TEST(ModulePack, BitmapsReadEntriesOfThePackThatIsOpen) {
    uint32_t size = 0;
    const void* pack = findModuleResource(u"VelumTestPictures", RT_RCDATA, &size);
    ASSERT_NE(pack, nullptr);
    CBitmap* closed = new CBitmap("Knob.png", false);
    EXPECT_FALSE(closed->isLoaded());  // no pack open
    ASSERT_TRUE(openResourcePack(pack, static_cast<int32_t>(size)));
    // The failed attempt in the constructor does not stick: the same object can load once a pack
    // is open.
    closed->loadFromResourcePack("Knob.png");
    EXPECT_TRUE(closed->isLoaded());
    EXPECT_EQ(closed->getWidth(), 4.0);
    CBitmap* missing = new CBitmap("Missing.png", false);
    EXPECT_FALSE(missing->isLoaded());
    closeResourcePacks();
    EXPECT_TRUE(closed->isLoaded());  // the pixels are the bitmap's own
    closed->forget();
    missing->forget();
}

TEST(ModulePack, Win32ResourcesOfTypePngByNameAndById) {
    // Static storage keeps the bytes and the anchor at the registered addresses after the test
    // returns.
    static const std::vector<uint8_t> png = readFile(kSeeds + "rgb_3x2.png");
    ASSERT_FALSE(png.empty());
    static int anchor = 0;
    ASSERT_TRUE(
        qor_platform::registerModuleResource(&anchor, "LOGO", u"PNG", png.data(), static_cast<DWORD>(png.size())));
    // A name of the form "#101" is the Win32 spelling of the integer identifier 101, which the
    // lookup by id below relies on.
    ASSERT_TRUE(
        qor_platform::registerModuleResource(&anchor, "#101", u"PNG", png.data(), static_cast<DWORD>(png.size())));
    CBitmap* bitmap = new CBitmap("none", false);
    VelumResourceID byName;
    byName.byName = 1;
    // Registered as "LOGO" and asked for as "logo": the lookup ignores case.
    byName.name = u"logo";
    EXPECT_EQ(bitmap->loadFromWin32Resource(byName), 1);
    EXPECT_EQ(bitmap->getWidth(), 3.0);

    VelumResourceID byId;
    byId.id = 101;
    EXPECT_EQ(bitmap->loadFromWin32Resource(byId), 1);
    EXPECT_EQ(bitmap->getHeight(), 2.0);

    VelumResourceID missing;
    missing.id = 102;
    EXPECT_EQ(bitmap->loadFromWin32Resource(missing), 0);
    EXPECT_TRUE(bitmap->isLoaded());  // a missing resource keeps the previous picture
    bitmap->forget();
}
