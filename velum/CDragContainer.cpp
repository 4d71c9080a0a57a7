/*
 * Turns an OLE drag over a window into calls on the frame, with a container that reads the dragged
 * files or text one item at a time. DragEnter makes the container and keeps it in a module-wide
 * pointer, DragOver passes it on, and DragLeave or Drop hands it over a last time and then gives
 * it up. The container fetches the data anew for each item and owns only the bytes of the latest
 * one.
 */
#include "velum/CDragContainer.h"

#include <cstring>
#include <string>

#include "CORE/CoreTextConversion.h"
#include "velum/CFrame.h"
#include "velum/CFrameWin32.h"

namespace Velum {

namespace {

// Counted in WCHARs with the terminator, so a path holds at most 2047 units.
constexpr UINT kPathUnits = 2048;

// Asks for global memory only, which is why callers may read hGlobal without checking the medium's
// type.
FORMATETC formatOf(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Measures first, so a long path never runs past a fixed buffer (up to 3 bytes a unit plus 1).
std::string utf8Of(const WCHAR* wide) {
    // Length -1 makes the count include the terminator: a 5 unit name with one 2 byte character
    // needs 6 + 1 = 7 bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], bytes, nullptr, nullptr);
    // Drops the terminator; left in, it would count in size() and upset the length test in
    // namesShortcut.
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

bool namesShortcut(const std::string& path) {
    const size_t dot = path.find('.');
    if (dot == std::string::npos || path.size() - dot != 4) return false;
    static const char kExt[] = ".lnk";
    for (size_t i = 0; i < 4; ++i) {
        char c = path[dot + i];
        // Folds A to Z by hand, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExt[i]) return false;
    }
    return true;
}

// The target's short path, or an empty string when any step fails.
std::string resolveShortcut(const WCHAR* linkPath) {
    // Needs COM initialized on the calling thread; otherwise creation fails and the caller keeps
    // the link's own path.
    std::string resolved;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<LPVOID*>(&link))) ||
        !link)
        return resolved;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) && file) {
        WCHAR target[kPathUnits] = {};
        // The order is fixed: load the link, resolve it, then read the path. With SLR_NO_UI the
        // high word is a timeout, here 500 ms, so a lost target cannot hold up the drag for long.
        // GetPath can succeed with S_FALSE and no path, hence the test for S_OK.
        if (SUCCEEDED(file->Load(linkPath, STGM_READ)) &&
            SUCCEEDED(link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH | (500u << 16))) &&
            link->GetPath(target, static_cast<int>(kPathUnits), nullptr, SLGP_SHORTPATH) == S_OK)
            resolved = utf8Of(target);
        file->Release();
    }
    link->Release();
    return resolved;
}

// The extra byte holds a terminator that size leaves out. The caller owns the array and frees it
// with delete[].
char* copyOf(const char* bytes, size_t size) {
    char* item = new char[size + 1];
    std::memcpy(item, bytes, size);
    item[size] = 0;
    return item;
}

}  // namespace

// Takes no reference on data, so the caller has to keep it alive while the container is in use.
CDragContainer::CDragContainer(IDataObject* data) : data_(data) {
    if (!data_) return;
    STGMEDIUM files{};
    if (hasFormat(CF_HDROP, &files)) {
        // Index 0xFFFFFFFF asks for the number of files instead of a path.
        count_ = static_cast<int32_t>(
            DragQueryFileW(static_cast<HDROP>(static_cast<void*>(files.hGlobal)), 0xFFFFFFFFu, nullptr, 0));
        ReleaseStgMedium(&files);
    } else if (hasFormat(CF_TEXT, nullptr)) {
        count_ = 1;
    }
}

CDragContainer::~CDragContainer() { delete[] item_; }

// Needs a non-null data_. With keep, the medium passes to the caller, who must release it;
// without, it is released here.
bool CDragContainer::hasFormat(CLIPFORMAT format, STGMEDIUM* keep) const {
    FORMATETC request = formatOf(format);
    STGMEDIUM medium{};
    if (data_->GetData(&request, &medium) != S_OK) return false;
    if (keep)
        *keep = medium;
    else
        ReleaseStgMedium(&medium);
    return true;
}

// Files win over text when both are offered, in the same order as the constructor, so type and
// count agree.
int32_t CDragContainer::getType() const {
    if (!data_) return kError;
    if (hasFormat(CF_HDROP, nullptr)) return kFile;
    if (hasFormat(CF_TEXT, nullptr)) return kText;
    return kUnknown;
}

int32_t CDragContainer::getCount() const { return count_; }

const char* CDragContainer::first(int32_t& size, int32_t& type) {
    index_ = 0;
    return next(size, type);
}

const char* CDragContainer::next(int32_t& size, int32_t& type) {
    if (!data_) {
        type = kError;
        return nullptr;
    }
    // Ends the life of the pointer returned before. Clearing item_ also lets a failed read return
    // null and prevents a second delete.
    delete[] item_;
    item_ = nullptr;
    size = 0;
    type = getType();
    if (type == kFile) return nextFile(size, type);
    if (type == kText) return nextText(size, type);
    return nullptr;
}

const char* CDragContainer::nextFile(int32_t& size, int32_t& type) {
    // Advances before anything can fail, so the next call moves on to the following file.
    const int32_t i = index_++;
    STGMEDIUM files{};
    if (!hasFormat(CF_HDROP, &files)) return nullptr;
    WCHAR path[kPathUnits] = {};
    const UINT length =
        DragQueryFileW(static_cast<HDROP>(static_cast<void*>(files.hGlobal)), static_cast<UINT>(i), path, kPathUnits);
    ReleaseStgMedium(&files);
    // Also the normal end: with 2 files, index 2 gives length 0 and so null.
    if (length == 0) return nullptr;
    std::string utf8 = utf8Of(path);
    if (namesShortcut(utf8)) {
        std::string target = resolveShortcut(path);
        // A shortcut that cannot be resolved is delivered as its own path.
        if (!target.empty()) utf8.swap(target);
    }
    item_ = copyOf(utf8.data(), utf8.size());
    size = static_cast<int32_t>(utf8.size());
    type = kFile;
    return item_;
}

const char* CDragContainer::nextText(int32_t& size, int32_t& type) {
    const int32_t i = index_++;
    // Text is a single item, so a second call returns null.
    if (i != 0) return nullptr;
    STGMEDIUM text{};
    if (!hasFormat(CF_TEXT, &text)) return nullptr;
    if (const auto* bytes = static_cast<const char*>(GlobalLock(text.hGlobal))) {
        // This is the size of the memory block, which may count a terminator and padding after the
        // text.
        const SIZE_T length = GlobalSize(text.hGlobal);
        // The upper bound keeps the cast to int32_t from overflowing; an empty block yields null.
        if (length != 0 && length < 0x7FFFFFFF) {
            item_ = copyOf(bytes, length);
            size = static_cast<int32_t>(length);
            type = kText;
        }
    }
    GlobalUnlock(text.hGlobal);
    ReleaseStgMedium(&text);
    return item_;
}

// Drop target.

static CDragContainer* gCurrentDrag = nullptr;

CDragContainer* CDropTarget::currentDrag() { return gCurrentDrag; }

// The count starts at 0, so the creator or OLE has to call AddRef before any Release.
CDropTarget::CDropTarget(CFrameWin32* platformFrame) : platformFrame_(platformFrame) {}

CDropTarget::~CDropTarget() = default;

HRESULT CDropTarget::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDropTarget || iid == IID_IUnknown) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropTarget::AddRef() { return static_cast<ULONG>(++count_); }

ULONG CDropTarget::Release() {
    if (--count_ > 0) return static_cast<ULONG>(count_);
    delete this;
    return 0;
}

// Narrows the effects the source allows to one, copy first: copy | move (1 | 2 = 3) becomes 1.
// With none of the three, the value stays.
static void chooseEffect(DWORD* effect) {
    if (!effect) return;
    if (*effect & DROPEFFECT_COPY)
        *effect = DROPEFFECT_COPY;
    else if (*effect & DROPEFFECT_MOVE)
        *effect = DROPEFFECT_MOVE;
    else if (*effect & DROPEFFECT_LINK)
        *effect = DROPEFFECT_LINK;
}

// The handlers use this position instead of the point OLE passes, which is in screen coordinates.
static CPoint mouseOf(CFrameWin32* platformFrame) {
    CPoint where;
    platformFrame->getCurrentMouseLocation(where);
    return where;
}

HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    CFrame* frame = platformFrame_ ? platformFrame_->getFrame() : nullptr;
    if (!data || !frame) {
        if (effect) *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    // DragLeave and Drop keep the container when there is no frame, so a leftover one is given up
    // here.
    if (gCurrentDrag) gCurrentDrag->forget();
    gCurrentDrag = new CDragContainer(data);
    frame->onDragEnter(gCurrentDrag, mouseOf(platformFrame_));
    chooseEffect(effect);
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    CFrame* frame = platformFrame_ ? platformFrame_->getFrame() : nullptr;
    if (!gCurrentDrag || !frame) return S_OK;
    frame->onDragMove(gCurrentDrag, mouseOf(platformFrame_));
    chooseEffect(effect);
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    CFrame* frame = platformFrame_ ? platformFrame_->getFrame() : nullptr;
    if (!gCurrentDrag || !frame) return S_OK;
    // The frame comes first because it still reads the container; clearing the pointer then makes
    // later events do nothing.
    frame->onDragLeave(gCurrentDrag, mouseOf(platformFrame_));
    gCurrentDrag->forget();
    gCurrentDrag = nullptr;
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD*) {
    CFrame* frame = platformFrame_ ? platformFrame_->getFrame() : nullptr;
    if (!gCurrentDrag || !frame) return S_OK;
    // Uses the container made in DragEnter, not the data object passed to this call.
    frame->onDrop(gCurrentDrag, mouseOf(platformFrame_));
    gCurrentDrag->forget();
    gCurrentDrag = nullptr;
    return S_OK;
}

}  // namespace Velum
