// Font and brush handles.
#include "win32/gdi_objects.h"

#include <map>
#include <mutex>

namespace {

struct Object {
    bool font = false;
    LOGFONTW record{};
    COLORREF color = 0;
};

std::mutex gLock;
std::map<uintptr_t, Object> gObjects;
// Handles are map keys, not addresses: 0x7000, 0x7010, 0x7020 and so on. Deleting an object does
// not give its number back, so a stale handle finds nothing instead of a newer object.
uintptr_t gNext = 0x7000;

uintptr_t add(const Object& object) {
    std::lock_guard<std::mutex> g(gLock);
    const uintptr_t handle = gNext;
    gNext += 0x10;
    gObjects[handle] = object;
    return handle;
}

// The caller must hold gLock for as long as it reads the result, since DeleteObject on another
// thread would free the entry.
const Object* find(uintptr_t handle) {
    auto it = gObjects.find(handle);
    return it == gObjects.end() ? nullptr : &it->second;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) return nullptr;
    Object o;
    o.font = true;
    o.record = *font;
    // A face name may fill the whole array without a terminator; the forced zero keeps later
    // readers inside it.
    o.record.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(add(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    Object o;
    // Only the three colour bytes are kept: 0xFF102030 is stored as 0x00102030.
    o.color = color & 0x00FFFFFFu;
    return reinterpret_cast<HBRUSH>(add(o));
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> g(gLock);
    return gObjects.erase(reinterpret_cast<uintptr_t>(object)) ? TRUE : FALSE;
}

namespace qor_platform {

bool fontRecord(HFONT font, LOGFONTW* out) {
    std::lock_guard<std::mutex> g(gLock);
    const Object* o = find(reinterpret_cast<uintptr_t>(font));
    if (!o || !o->font) return false;
    if (out) *out = o->record;
    return true;
}

bool brushColor(HBRUSH brush, COLORREF* out) {
    std::lock_guard<std::mutex> g(gLock);
    const Object* o = find(reinterpret_cast<uintptr_t>(brush));
    if (!o || o->font) return false;
    if (out) *out = o->color;
    return true;
}

int liveGdiObjectCount() {
    std::lock_guard<std::mutex> g(gLock);
    return int(gObjects.size());
}

}  // namespace qor_platform
