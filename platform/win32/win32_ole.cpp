// OLE of the Win32 stand-in. Everything runs on the window thread, as OLE does,
// but initialisation: editors are made on whatever thread makes their instance.
#include <windows.h>

#include "window_internal.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Atomic because OleInitialize() can be called from several threads at once.
std::atomic<int> gOleCount{0};

// Each entry holds one reference to its target, taken by RegisterDragDrop() and given back by
// RevokeDragDrop().
std::map<HWND, IDropTarget*>& dropTargets() {
    static std::map<HWND, IDropTarget*> targets;
    return targets;
}

struct GlobalBlock {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

std::map<HGLOBAL, GlobalBlock*>& globalBlocks() {
    static std::map<HGLOBAL, GlobalBlock*> blocks;
    return blocks;
}

// Handles are looked up and never dereferenced directly, so an unknown or already freed one gives
// null.
GlobalBlock* findBlock(HGLOBAL memory) {
    auto it = globalBlocks().find(memory);
    return it == globalBlocks().end() ? nullptr : it->second;
}

std::map<std::string, std::string>& shellLinks() {
    static std::map<std::string, std::string> links;
    return links;
}

std::string toUtf8(LPCWSTR text) {
    if (!text) return std::string();
    // A length of -1 makes the count include the closing zero: "ab" needs 3 bytes, and the string
    // is cut back to 2 after the conversion. toWide() works the same way in UTF-16 units.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

std::u16string toWide(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<LPWSTR>(&out[0]), units);
    out.resize(static_cast<size_t>(units - 1));
    return out;
}

// A shell link object: loads a link file's path and resolves it through the table.
class ShellLink final : public IShellLinkW, public IPersistFile {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // Both bases bring their own IUnknown. Answering with the same one each time keeps the COM
        // rule that an object has a single IUnknown pointer.
        if (iid == IID_IUnknown || iid == IID_IShellLinkW) {
            *out = static_cast<IShellLinkW*>(this);
        } else if (iid == IID_IPersistFile) {
            *out = static_cast<IPersistFile*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++count_); }
    // The new count is kept in a local because the member is gone after the delete. The destructor
    // is private, so this is the only way the object ends.
    ULONG Release() override {
        const int left = --count_;
        if (left <= 0) delete this;
        return static_cast<ULONG>(left > 0 ? left : 0);
    }
    HRESULT GetClassID(CLSID* out) override {
        if (!out) return E_POINTER;
        *out = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    // Only remembers the path and opens no file, so an unknown link shows up in Resolve() and not
    // here.
    HRESULT Load(LPCWSTR fileName, DWORD) override {
        if (!fileName) return E_INVALIDARG;
        loaded_ = toUtf8(fileName);
        return S_OK;
    }
    HRESULT Save(LPCWSTR, BOOL) override { return E_FAIL; }
    HRESULT SaveCompleted(LPCWSTR) override { return S_OK; }
    HRESULT GetCurFile(LPWSTR*) override { return E_FAIL; }
    // The loaded path must match a key of the table exactly. A failed lookup leaves the earlier
    // target in place.
    HRESULT Resolve(HWND, DWORD) override {
        auto it = shellLinks().find(loaded_);
        if (it == shellLinks().end()) return E_FAIL;
        target_ = it->second;
        return S_OK;
    }
    HRESULT GetPath(LPWSTR file, int size, void*, DWORD) override {
        if (!file || size <= 0) return E_INVALIDARG;
        if (target_.empty()) {
            file[0] = 0;
            return S_FALSE;
        }
        const std::u16string wide = toWide(target_.c_str());
        // The size counts units including the closing zero, so a path of 10 units needs 11. When
        // it does not fit, the buffer is left untouched.
        if (wide.size() + 1 > static_cast<size_t>(size)) return E_OUTOFMEMORY;
        for (size_t i = 0; i < wide.size(); ++i) file[i] = wide[i];
        file[wide.size()] = 0;
        return S_OK;
    }

private:
    ~ShellLink() = default;
    int count_ = 0;
    std::string loaded_;
    std::string target_;
};

}  // namespace

// fetch_add returns the count before the call, so of several threads starting together exactly one
// gets S_OK.
HRESULT OleInitialize(LPVOID) { return gOleCount.fetch_add(1) == 0 ? S_OK : S_FALSE; }

void OleUninitialize() {
    int count = gOleCount.load();
    // A failed exchange reloads count and the loop tests it again, so surplus calls leave the
    // count at 0 and never make it negative.
    while (count > 0 && !gOleCount.compare_exchange_weak(count, count - 1)) {
    }
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
    if (!window) return DRAGDROP_E_INVALIDHWND;
    if (!target) return E_INVALIDARG;
    if (dropTargets().count(window)) return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    // The entry is stored before the window code is told, so a lookup made from that call already
    // finds the target.
    dropTargets()[window] = target;
    qor_window::dropTargetRegistered(window);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
    auto it = dropTargets().find(window);
    if (it == dropTargets().end()) return DRAGDROP_E_NOTREGISTERED;
    IDropTarget* target = it->second;
    // The entry goes before the reference does: Release() may destroy the target, and code run
    // from there must no longer find it in the table.
    dropTargets().erase(it);
    target->Release();
    return S_OK;
}

// The memory is zeroed whatever the flags say. The handle is the address of the bookkeeping block
// and not of the data, so callers must go through GlobalLock() to reach the bytes.
HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    auto* block = new GlobalBlock();
    block->bytes.assign(bytes, 0);
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(block);
    globalBlocks()[handle] = block;
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
    GlobalBlock* block = findBlock(memory);
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes.empty() ? nullptr : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    GlobalBlock* block = findBlock(memory);
    if (!block || block->locks == 0) return FALSE;
    // TRUE means the block is still locked. After two locks the first unlock returns TRUE and the
    // second FALSE; a further one also returns FALSE and leaves the count at 0.
    return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    GlobalBlock* block = findBlock(memory);
    return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    auto it = globalBlocks().find(memory);
    // As in Win32, getting the handle back means failure and null means the block was freed.
    if (it == globalBlocks().end()) return memory;
    delete it->second;
    globalBlocks().erase(it);
    return nullptr;
}

void ReleaseStgMedium(LPSTGMEDIUM medium) {
    if (!medium) return;
    // When the medium names an owner, releasing that owner is what frees the data; freeing the
    // handle as well would free it twice. The fields are cleared below, so a second call does
    // nothing.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
        GlobalFree(medium->hGlobal);
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

// Answers three questions: the number of names for index 0xFFFFFFFF, the length without the
// closing zero for a null buffer, and otherwise the name itself, cut to fit.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
    HGLOBAL memory = reinterpret_cast<HGLOBAL>(drop);
    GlobalBlock* block = findBlock(memory);
    if (!block) return 0;
    const std::vector<unsigned char>& bytes = block->bytes;
    if (bytes.size() < sizeof(DROPFILES)) return 0;
    DROPFILES header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The offset may equal the block's size; the walk below then finds no names.
    if (header.pFiles < sizeof(DROPFILES) || header.pFiles > bytes.size()) return 0;
    const size_t unit = header.fWide ? 2 : 1;
    // Wide units are copied out with memcpy because the offset in the header need not be aligned
    // for a WCHAR. Narrow names are widened byte by byte.
    auto at = [&](size_t pos) -> WCHAR {
        if (unit == 2) {
            WCHAR c;
            std::memcpy(&c, bytes.data() + pos, 2);
            return c;
        }
        return static_cast<WCHAR>(bytes[pos]);
    };
    // Walk the names, never past the block: a name without its zero inside the block ends the list.
    size_t pos = header.pFiles;
    UINT files = 0;
    while (pos + unit <= bytes.size()) {
        // An empty name marks the end of the list. For "ab" and "c" the units are a b 0 c 0 0: the
        // names start at 0 and 3, and the zero at 5 stops the walk.
        if (at(pos) == 0) break;
        size_t end = pos;
        while (end + unit <= bytes.size() && at(end) != 0) end += unit;
        if (end + unit > bytes.size()) break;
        const UINT length = static_cast<UINT>((end - pos) / unit);
        if (files == index) {
            if (!buffer) return length;
            if (size == 0) return 0;
            // One place is kept for the closing zero: a name of 10 units in a buffer of 4 gives 3
            // units and the zero, and returns 3.
            const UINT copied = length < size - 1 ? length : size - 1;
            for (UINT i = 0; i < copied; ++i) buffer[i] = at(pos + i * unit);
            buffer[copied] = 0;
            return copied;
        }
        ++files;
        pos = end + unit;
    }
    return index == 0xFFFFFFFFu ? files : 0;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown*, DWORD, REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(clsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
    auto* link = new ShellLink();
    // This reference keeps the object alive through QueryInterface(), which adds the caller's own.
    // The Release() below then leaves exactly one, or deletes the object when the interface is not
    // supported.
    link->AddRef();
    const HRESULT result = static_cast<IShellLinkW*>(link)->QueryInterface(iid, out);
    static_cast<IShellLinkW*>(link)->Release();
    return result;
}

namespace qor_platform {

int oleInitCount() { return gOleCount.load(); }

// The pointer is borrowed, with no reference added; the table's own reference ends at
// RevokeDragDrop().
IDropTarget* registeredDropTarget(HWND window) {
    auto it = dropTargets().find(window);
    return it == dropTargets().end() ? nullptr : it->second;
}

void addShellLink(const char* linkPath, const char* shortTargetPath) { shellLinks()[linkPath] = shortTargetPath; }

void clearShellLinks() { shellLinks().clear(); }

// Builds the block that DragQueryFileW() reads: header, zero-ended names, then one more zero. One
// path of 5 units takes 5 + 1 + 1 = 7 units, or 14 bytes after the header. The caller frees the
// block.
HGLOBAL makeDropFiles(const char* const* utf8Paths, int count) {
    std::u16string names;
    for (int i = 0; i < count; ++i) {
        names += toWide(utf8Paths[i]);
        names += u'\0';
    }
    names += u'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + names.size() * 2;
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* data = static_cast<unsigned char*>(GlobalLock(memory));
    DROPFILES header = {sizeof(DROPFILES), {0, 0}, FALSE, TRUE};
    std::memcpy(data, &header, sizeof header);
    std::memcpy(data + sizeof header, names.data(), names.size() * 2);
    GlobalUnlock(memory);
    return memory;
}

// Counts the blocks not yet freed, locked or not.
int liveGlobalBlocks() { return static_cast<int>(globalBlocks().size()); }

}  // namespace qor_platform
