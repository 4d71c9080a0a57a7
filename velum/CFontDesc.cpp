/*
 * Keeps a regular and a bold TrueType face in memory and hands out the one the current style
 * selects. loadFaces copies the bytes out of the resource pack, so the faces do not depend on the
 * pack afterwards. The bold record may point at the regular face's bytes, and its shared flag then
 * keeps them from being deleted twice. Two descriptors, one per cache type, are built on first use
 * and shared by the module.
 */
#include "velum/CFontDesc.h"

#include <cstring>
#include <new>

#include "halyard/ResourcePack.h"

namespace Velum {

const char kRegularFontName[] = "arial.ttf";
const char kBoldFontName[] = "arialbd.ttf";

CFontDesc::CFontDesc(double size, int32_t cacheType) : size_(size), cacheType_(cacheType) {}

CFontDesc::~CFontDesc() { freeFaces(); }

void CFontDesc::freeFaces() {
    // Only the bold record's flag counts here; regular_ owns its bytes whatever its own flag says.
    // Resetting both records afterwards lets this run again without a second delete.
    if (!bold_.shared) delete[] bold_.bytes;
    delete[] regular_.bytes;
    regular_ = Face();
    bold_ = Face();
}

// The limit is the largest int32_t, because Face::count is signed. The name pointer is stored, not
// copied, so it must outlive the face.
static CFontDesc::Face copyBytes(const uint8_t* bytes, uint32_t count, const char* name, bool shared) {
    CFontDesc::Face face;
    if (bytes && count > 0 && count <= 0x7fffffffu) {
        if (uint8_t* copy = new (std::nothrow) uint8_t[count]) {
            std::memcpy(copy, bytes, count);
            face = CFontDesc::Face{copy, static_cast<int32_t>(count), name, shared};
        }
    }
    return face;
}

static CFontDesc::Face copyEntry(const ResourcePackAccess& reader, const char* name, bool shared) {
    uint32_t count = 0;
    const uint8_t* bytes = reader.get ? reader.get(name, &count) : nullptr;
    if (!bytes) return CFontDesc::Face();
    CFontDesc::Face face = copyBytes(bytes, count, name, shared);
    if (reader.release) reader.release(bytes);
    return face;
}

void CFontDesc::loadFaces(const ResourcePackAccess& reader, const char* regularName, const char* boldName) {
    ResourcePackSession session;
    freeFaces();
    // A pack that the caller holds open and that carries the faces is neither
    // reopened nor closed here (there is one reader: a close would end the caller's).
    // The probe's bytes are the regular face's: it is not read twice.
    uint32_t probeSize = 0;
    const uint8_t* probe = reader.get && regularName ? reader.get(regularName, &probeSize) : nullptr;
    const bool heldOpen = probe != nullptr;
    // freeFaces has already run, so a failed open leaves both faces empty.
    if (!heldOpen && reader.open && !reader.open()) return;
    if (probe) {
        regular_ = copyBytes(probe, probeSize, regularName, true);
        if (reader.release) reader.release(probe);
    } else {
        regular_ = copyEntry(reader, regularName, true);
    }
    // Without a bold name of its own, style 1 uses the regular bytes. A named bold entry that the
    // pack lacks gets no such fallback.
    if (!boldName || (regularName && std::strcmp(boldName, regularName) == 0)) {
        bold_ = regular_;
        bold_.shared = true;
    } else {
        bold_ = copyEntry(reader, boldName, false);
    }
    if (!heldOpen && reader.close) reader.close();
}

// The descriptor keeps ownership: the pointer is valid until the next loadFaces or the destructor.
void CFontDesc::getFontData(const uint8_t*& bytes, int32_t& count) const {
    bytes = selected().bytes;
    count = selected().count;
}

const char* CFontDesc::getFaceName() const { return selected().name; }

static CFontDesc* buildShared(int32_t cacheType) {
    auto* desc = new CFontDesc(12.0, cacheType);
    desc->loadFaces(getResourcePackAccess(), kRegularFontName, kBoldFontName);
    return desc;
}

// One function-local static per cache type: built once on first use (thread-safe), destroyed at unload.
template <int32_t CacheType>
static CFontDesc* sharedFontDesc() {
    static struct Holder {
        CFontDesc* desc = buildShared(CacheType);
        ~Holder() { delete desc; }
    } holder;
    return holder.desc;
}

CFontDesc* getDefaultFontDesc() { return sharedFontDesc<2>(); }
CFontDesc* getSecondFontDesc() { return sharedFontDesc<1>(); }

}  // namespace Velum
