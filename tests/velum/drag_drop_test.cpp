// Dragged files and text: item reading, shortcut resolution, effects and the drag's lifetime.
#include <gtest/gtest.h>

#include <string>

#include "tests/velum/fake_data_object.h"
#include "tests/velum/frame_fixtures.h"
#include "velum/CDragContainer.h"
#include "velum/CFrameWin32.h"

namespace velum_test {
namespace {

using namespace Velum;

// Holds its own copy of the text, so the checks don't depend on how long the container's pointer
// stays valid.
struct Item {
    std::string text;
    int32_t size;
    int32_t type;
    bool null;
};

// Size and type start at -7, which no check expects, so an output left unwritten shows up. The
// string is built from the reported size rather than up to a zero byte, which keeps a text item's
// terminator visible.
Item take(CDragContainer& c, bool first) {
    int32_t size = -7, type = -7;
    const char* item = first ? c.first(size, type) : c.next(size, type);
    return Item{item ? std::string(item, static_cast<size_t>(size)) : std::string(), size, type, item == nullptr};
}

struct DragTest : ::testing::Test {
    // Links registered by one test would otherwise still resolve paths in the next.
    void TearDown() override { qor_platform::clearShellLinks(); }
};

TEST_F(DragTest, ThreeFilesInOrderThenNull) {
    const char* paths[] = {"/music/a.wav", "/music/b\xC3\xA9.aif", "/x/c"};
    FakeDataObject data;
    data.setFiles(qor_platform::makeDropFiles(paths, 3));
    CDragContainer c(&data);
    EXPECT_EQ(c.getCount(), 3);
    EXPECT_EQ(c.getType(), CDragContainer::kFile);
    for (int i = 0; i < 3; ++i) {
        const Item item = take(c, i == 0);
        EXPECT_FALSE(item.null);
        EXPECT_EQ(item.text, paths[i]);
        // Sizes are UTF-8 bytes without a terminator: the second path has 13 characters, but its
        // accented letter takes two bytes, so 14 is expected.
        EXPECT_EQ(item.size, static_cast<int32_t>(std::strlen(paths[i])));
        EXPECT_EQ(item.type, 0);
    }
    const Item end = take(c, false);
    EXPECT_TRUE(end.null);
    // Past the end the type is still 0, as for a file, and the size is written as 0.
    EXPECT_EQ(end.type, 0);
    EXPECT_EQ(end.size, 0);
    EXPECT_EQ(take(c, true).text, paths[0]) << "first starts over";
}

TEST_F(DragTest, TextIsOneBlockWithItsZero) {
    const char text[] = "hello";
    FakeDataObject data;
    // sizeof counts the terminating zero, so six bytes go in and, unlike a file path, the item's
    // size includes it.
    data.setText(text, sizeof text);
    CDragContainer c(&data);
    EXPECT_EQ(c.getType(), CDragContainer::kText);
    EXPECT_EQ(c.getCount(), 1);
    const Item item = take(c, true);
    ASSERT_FALSE(item.null);
    EXPECT_EQ(item.type, 1);
    EXPECT_EQ(item.size, 6);
    EXPECT_EQ(item.text, std::string("hello", 6));
    EXPECT_TRUE(take(c, false).null);
}

TEST_F(DragTest, BothFormatsCountAsFilesAndNeitherIsUnknown) {
    const char* paths[] = {"/a"};
    FakeDataObject both;
    both.setFiles(qor_platform::makeDropFiles(paths, 1));
    both.setText("t", 2);
    // With both formats offered the text is ignored: one path gives a count of 1, not 2.
    CDragContainer files(&both);
    EXPECT_EQ(files.getType(), 0);
    EXPECT_EQ(files.getCount(), 1);

    FakeDataObject none;
    CDragContainer empty(&none);
    EXPECT_EQ(empty.getCount(), 0);
    const Item item = take(empty, true);
    EXPECT_TRUE(item.null);
    EXPECT_EQ(item.type, -1);

    CDragContainer missing(nullptr);
    EXPECT_EQ(missing.getType(), -2);
    EXPECT_TRUE(take(missing, true).null);
}

TEST_F(DragTest, ShortcutsResolveOnlyWhenTheFirstDotStartsTheirExtension) {
    qor_platform::addShellLink("/desk/tool.LNK", "/PROGRA~1/tool.exe");
    // This link exists too, so the unchanged path below must come from the dot rule: its first dot
    // starts ".files/tool.lnk", not the extension. In "/desk/tool.LNK" the first dot starts
    // ".LNK", and letter case doesn't matter.
    qor_platform::addShellLink("/my.files/tool.lnk", "/PROGRA~1/tool.exe");
    const char* paths[] = {"/desk/tool.LNK", "/my.files/tool.lnk", "/desk/gone.lnk"};
    FakeDataObject data;
    data.setFiles(qor_platform::makeDropFiles(paths, 3));
    CDragContainer c(&data);
    EXPECT_EQ(take(c, true).text, "/PROGRA~1/tool.exe");
    EXPECT_EQ(take(c, false).text, "/my.files/tool.lnk");
    EXPECT_EQ(take(c, false).text, "/desk/gone.lnk") << "an unresolved shortcut stays itself";
}

TEST_F(DragTest, LongPathsConvertWhole) {
    // 2,047 units of a three-byte character: 6,141 bytes of UTF-8.
    std::string path;
    // The character is one UTF-16 unit but three UTF-8 bytes, so a byte buffer sized by the unit
    // count would cut the path to a third.
    for (int i = 0; i < 2047; ++i) path += "\xE2\x82\xAC";
    const char* paths[] = {path.c_str()};
    FakeDataObject data;
    data.setFiles(qor_platform::makeDropFiles(paths, 1));
    CDragContainer c(&data);
    const Item item = take(c, true);
    EXPECT_EQ(item.size, 6141);
    EXPECT_EQ(item.text, path);
}

// Records the callbacks in order. Enter and move also store their point, so points[0] belongs to
// the first enter.
class DragView : public CView {
public:
    explicit DragView(const CRect& r) : CView(r) {}
    void onDragEnter(CDragContainer* drag, const CPoint& where) override {
        log.push_back("enter");
        points.push_back(where);
        count = drag->getCount();
    }
    void onDragMove(CDragContainer*, const CPoint& where) override {
        log.push_back("move");
        points.push_back(where);
    }
    void onDragLeave(CDragContainer*, const CPoint&) override { log.push_back("leave"); }
    bool onDrop(CDragContainer*, const CPoint&) override {
        log.push_back("drop");
        return true;
    }
    std::vector<std::string> log;
    std::vector<CPoint> points;
    int32_t count = -1;
};

TEST_F(DragTest, TheTargetRoutesADragAtTheCursorAndChoosesTheEffect) {
    WindowedFrame f;
    auto* view = new DragView(CRect(0, 0, 200, 100));
    f.frame->addView(view);
    IDropTarget* target = qor_platform::registeredDropTarget(f.window());
    ASSERT_NE(target, nullptr);
    RECT r;
    GetWindowRect(f.window(), &r);
    // The view sits at the frame's origin, so this cursor position is (15, 25) in the view. The
    // points passed to the target differ from it on purpose, to show which one is used.
    qor_platform::setCursorPos(r.left + 15, r.top + 25);

    const char* paths[] = {"/a", "/b"};
    FakeDataObject data;
    data.setFiles(qor_platform::makeDropFiles(paths, 2));
    // Copy wins when allowed, then move; otherwise the mask comes back unchanged. Copy and move (1
    // | 2 = 3) gives 1, move and link (2 | 4 = 6) gives 2.
    struct Case {
        DWORD allowed, answered;
    } effects[] = {{DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
                   {DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
                   {DROPEFFECT_LINK, DROPEFFECT_LINK},
                   {0x80000000u, 0x80000000u}};
    for (const Case& c : effects) {
        DWORD effect = c.allowed;
        EXPECT_EQ(target->DragEnter(&data, 0, POINTL{0, 0}, &effect), S_OK);
        EXPECT_EQ(effect, c.answered) << c.allowed;
        // The effect is both input and output, so the allowed mask must be restored before the
        // next call reads it.
        effect = c.allowed;
        target->DragOver(0, POINTL{999, 999}, &effect);
        EXPECT_EQ(effect, c.answered) << c.allowed;
        target->DragLeave();
    }
    ASSERT_FALSE(view->points.empty());
    EXPECT_EQ(view->points[0], CPoint(15, 25)) << "the cursor, not OLE's point";
    EXPECT_EQ(view->count, 2);
    EXPECT_EQ(CDropTarget::currentDrag(), nullptr);

    view->log.clear();
    DWORD effect = DROPEFFECT_COPY;
    target->DragEnter(&data, 0, POINTL{0, 0}, &effect);
    // The drop reaches the view although no data object is passed, because the drag begun by
    // DragEnter is still current.
    target->Drop(nullptr, 0, POINTL{0, 0}, &effect);
    ASSERT_GE(view->log.size(), 2u);
    EXPECT_EQ(view->log[0], "enter");
    EXPECT_EQ(view->log[1], "drop");
    EXPECT_EQ(CDropTarget::currentDrag(), nullptr);
    const size_t seen = view->log.size();

    // Without a data object the drag is refused and later notifications do nothing.
    effect = DROPEFFECT_COPY;
    target->DragEnter(nullptr, 0, POINTL{0, 0}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    // Set back to copy so that an untouched value can be told from the "none" that DragEnter just
    // wrote.
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragOver(0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(view->log.size(), seen);
}

TEST_F(DragTest, TheTargetAnswersItsInterfacesOnly) {
    WindowedFrame f;
    IDropTarget* target = qor_platform::registeredDropTarget(f.window());
    ASSERT_NE(target, nullptr);
    // Starts non-null, so the failed query has to clear it, as COM requires.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(target->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(target->QueryInterface(IID_IDropTarget, &out), S_OK);
    EXPECT_EQ(out, target);
    // Gives back the reference the successful query added; one remains, so the target lives on.
    EXPECT_EQ(target->Release(), 1u);
}

}  // namespace
}  // namespace velum_test
