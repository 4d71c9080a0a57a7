/*
 * Opens an editor in a host window, lets it settle on a simulated clock and writes the window's
 * pixels to a PNG file. The EditorSnapshot constructor does the opening and idling and records in
 * ok_ whether the frame came to rest; writePng refuses to work without that. Editors are created
 * by name from a table, so they must be registered before they are looked up. A small test editor
 * draws a gradient, text and a bitmap.
 */
#include "velum/EditorSnapshot.h"

#include <png.h>

#include <cstdio>
#include <map>
#include <memory>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"
#include "velum/IFrame.h"

namespace Velum {

namespace {

// Built on first use, so an editor may register from a static initialiser in another source file,
// whatever order those run in.
std::map<std::string, std::pair<SnapshotEditorFactory, SnapshotEditorRelease>>& editors() {
    static std::map<std::string, std::pair<SnapshotEditorFactory, SnapshotEditorRelease>> table;
    return table;
}

// Idle ticks allowed before an editor that keeps marking itself dirty counts as failed.
constexpr int kMaxIdles = 200;
// Milliseconds added for each idle: 200 idles of 16 give an animation 3200 ms to finish.
constexpr DWORD kTickPerIdle = 16;
// Shared by the whole process, so two snapshots must not settle at the same time.
DWORD gSnapshotTicks = 0;
DWORD snapshotClock() { return gSnapshotTicks; }

// Both must hold: nothing is marked dirty, and no rectangle still waits in the frame for painting.
bool frameClean(CFrame* frame) {
    CDirtyRectHelper pending;
    frame->copyPendingRects(pending);
    return !frame->isDirty() && pending.getCount() == 0;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

// A second registration under the same name replaces the first. release may be null, in which case
// releaseSnapshotEditor uses delete.
void registerSnapshotEditor(const char* name, SnapshotEditorFactory create, SnapshotEditorRelease release) {
    editors()[name] = {create, release};
}

std::vector<std::string> snapshotEditorNames() {
    std::vector<std::string> names;
    for (const auto& entry : editors()) names.push_back(entry.first);
    return names;
}

CVelumineEditor* createSnapshotEditor(const char* name) {
    auto it = editors().find(name);
    return it == editors().end() ? nullptr : it->second.first();
}

// Needs the name the editor was created under, so that the matching release function is found.
void releaseSnapshotEditor(const char* name, CVelumineEditor* editor) {
    auto it = editors().find(name);
    if (it != editors().end() && it->second.second)
        it->second.second(editor);
    else
        delete editor;
}

// opened runs once the editor has its frame but before the idle loop, so changes it makes are
// settled too. The editor is not owned: the destructor closes it but does not delete it.
EditorSnapshot::EditorSnapshot(CVelumineEditor* editor, const std::function<void()>& opened) : editor_(editor) {
    CRect* rect = nullptr;
    if (!editor_ || !editor_->getRect(&rect) || !rect) return;
    const int width = static_cast<int>(rect->right - rect->left);
    const int height = static_cast<int>(rect->bottom - rect->top);
    if (width <= 0 || height <= 0) return;
    host_ = qor_platform::createHostWindow(0, 0, width, height);
    if (!editor_->open(host_) || !editor_->getFrame()) return;
    if (opened) opened();
    // Each idle tick lets a frame's worth of time pass, so animations settle the
    // same way on every run.
    const qor_platform::TimerClock saved = qor_platform::timerClock();
    // Starts from the time of the clock in use, so the editor sees no jump when the clocks are
    // swapped.
    gSnapshotTicks = saved ? saved() : GetTickCount();
    qor_platform::setTimerClock(&snapshotClock);
    int idles = 0;
    while (!frameClean(editor_->getFrame()) && idles++ < kMaxIdles) {
        editor_->idle();
        gSnapshotTicks += kTickPerIdle;
    }
    qor_platform::setTimerClock(saved);
    qor_platform::paintWindows();
    // Checked again after painting, since the loop may have ended at its limit.
    ok_ = frameClean(editor_->getFrame()) && window() != nullptr;
}

EditorSnapshot::~EditorSnapshot() {
    // The editor closes first, while the host window it was opened in still exists.
    if (editor_ && editor_->isOpen()) editor_->close();
    if (host_) DestroyWindow(host_);
}

CFrame* EditorSnapshot::frame() const { return editor_ ? editor_->getFrame() : nullptr; }

HWND EditorSnapshot::window() const {
    CFrame* f = frame();
    return f && f->getPlatformFrame() ? f->getPlatformFrame()->getWindowHandle() : nullptr;
}

// Turns rows of blue, green, red, alpha bytes into a PNG whose top row is the first one in memory.
// Null pixels, sizes below 1 and libpng errors give an empty vector, which callers test for.
std::vector<uint8_t> encodePng(const uint8_t* bgra, int width, int height, bool withAlpha) {
    std::vector<uint8_t> out;
    if (!bgra || width <= 0 || height <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    const int channels = withAlpha ? 4 : 3;
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
    // libpng reports errors by jumping back to this setjmp. row is created before it, so the jump
    // skips no destructor, and bytes gathered so far are dropped for an empty result.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::vector<uint8_t>();
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = bgra + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t* dst = row.data() + static_cast<size_t>(x) * channels;
            // PNG wants red first: a pixel stored as 10 20 30 FF is written as 30 20 10, followed
            // by FF when alpha is kept.
            dst[0] = src[x * 4 + 2];
            dst[1] = src[x * 4 + 1];
            dst[2] = src[x * 4 + 0];
            if (withAlpha) dst[3] = src[x * 4 + 3];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool EditorSnapshot::writePng(const char* path, std::string* error) const {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!ok_) return fail("the editor did not open or did not finish drawing");
    int width = 0, height = 0;
    const BYTE* pixels = qor_platform::windowPixels(window(), &width, &height);
    if (!pixels) return fail("the editor window has no pixels");
    // Encoding comes before the file is opened, so a failure here leaves an older file untouched.
    const std::vector<uint8_t> bytes = encodePng(pixels, width, height, false);
    if (bytes.empty()) return fail("the picture could not be encoded");
    bool made = false;
    FILE* file = qor_platform::openOutputFile(path, "wb", &made);
    if (!file) return fail("the output file cannot be created");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only in its result.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // Only a partial picture this call made goes; a device or an older file stays.
        qor_platform::discardOutputFile(path, made);
        return fail("the output file could not be written");
    }
    return true;
}

// The test view.

namespace {

class SnapshotTestView : public CView {
public:
    explicit SnapshotTestView(const CRect& size) : CView(size), bitmap_(nullptr, false) {
        // A 16 x 16 checker of two colours, decoded through the toolkit's own PNG path.
        uint8_t pixels[16 * 16 * 4];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* p = pixels + (y * 16 + x) * 4;
                // Squares are 4 pixels wide: x = 5, y = 0 gives 1 + 0, odd, so light; x = 5, y = 4
                // gives 1 + 1, even, so dark.
                const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
                p[0] = dark ? 0x40 : 0xF0;
                p[1] = dark ? 0x20 : 0xC0;
                p[2] = dark ? 0x10 : 0x30;
                p[3] = 0xFF;
            }
        const std::vector<uint8_t> png = encodePng(pixels, 16, 16, true);
        PNGResourceStream stream(png.data(), static_cast<int32_t>(png.size()));
        bitmap_.loadFromStream(&stream);
    }
    void draw(CDrawContext* context) override {
        const double w = size_.getWidth(), h = size_.getHeight();
        context->setFillColor(CColor{0x20, 0x24, 0x30, 0xFF});
        context->drawRect(CRect(0, 0, w, h), kDrawFilled);
        if (CAggCanvas* canvas = context->getCanvas()) {
            // Canvas coordinates must include the context's offset, while the calls on the context
            // itself use the view's own.
            const double x = context->offset.x, y = context->offset.y;
            canvas->noLine();
            canvas->setFillLinearGradient(x + 10, 0, x + w - 10, 0, packCanvasColor(0xFF, 0x80, 0x00, 0xFF),
                                          packCanvasColor(0x00, 0x60, 0xFF, 0xFF), 1.0);
            canvas->drawRectangle(x + 10, y + 10, x + w - 10, y + h / 3);
        }
        context->setFontColor(kColorWhite);
        context->drawString("Velum snapshot", CRect(10, h / 3 + 8, w - 10, h / 3 + 28), true, 1);
        if (bitmap_.isLoaded()) bitmap_.draw(context, CRect(10, h - 26, 26, h - 10), CPoint(0, 0));
        // A view left dirty would keep frameClean from succeeding.
        setDirty(false);
    }

private:
    CBitmap bitmap_;
};

class SnapshotTestEditor : public CVelumineEditor {
public:
    // Has the same size as the view added in frameCreated, so the view fills the editor.
    SnapshotTestEditor() : CVelumineEditor(nullptr) { setEditorRect(CRect(0, 0, 240, 120)); }
    void frameCreated(CFrame* frame) override { frame->addView(new SnapshotTestView(CRect(0, 0, 240, 120))); }
};

}  // namespace

// The caller owns the result; registered without a release function, it is deleted by
// releaseSnapshotEditor.
CVelumineEditor* createSnapshotTestEditor() { return new SnapshotTestEditor(); }

}  // namespace Velum
