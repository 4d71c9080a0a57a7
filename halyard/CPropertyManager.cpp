/*
 * Owns an effect's parameters, keeps a second list of those the host sees, and converts their
 * values to a binary block and back. Saving writes a little-endian header and fixed-size records,
 * packed with zlib where that fits. Checking and loading share unpack(), which tests the header
 * against the given length before it allocates anything. Records are matched by ID, so a block may
 * hold them in another order, lack some or carry unknown ones. The range in a record is written
 * but not read back.
 */
#include "halyard/CPropertyManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <zlib.h>

#include "CORE/CoreTrace.h"
#include "halyard/LittleEndian.h"

namespace Halyard {

namespace {

// The value is a float at bytes 52 to 55, so a shorter record could not hold it. Longer ones are
// accepted, as the loaders step by the block's own record size.
constexpr int32_t kMinRecordSize = 56;  // ID and value
// One byte of the field is kept for the terminator.
constexpr int32_t kMaxIdLength = CPropertyManager::kIdFieldSize - 1;
constexpr size_t kTagMatch = 5;  // "ppCh" and its terminator

// The ID with its first digit run of non-zero value replaced by the instance
// number; at most 255 characters of the ID are taken.
std::string withInstanceNumber(const char* id, int32_t instance) {
    std::string s(id, strnlen(id, 255));
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] < '0' || s[i] > '9') {
            ++i;
            continue;
        }
        // A run counts as a whole, leading zeros included. With instance 3, "Band0Gain12" becomes
        // "Band0Gain3", because the run "0" is skipped, and "Osc01" becomes "Osc3". An ID with no
        // such run comes back unchanged.
        size_t end = i;
        bool nonZero = false;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') nonZero |= s[end++] != '0';
        if (nonZero) return s.replace(i, end - i, std::to_string(instance));
        i = end;
    }
    return s;
}

}  // namespace

// The records lie back to back, count times recordSize bytes, already decompressed.
struct CPropertyManager::Unpacked {
    std::vector<uint8_t> records;
    int64_t count = 0;
    int64_t recordSize = 0;
};

CPropertyManager::CPropertyManager() {
    // Zeroed first, so that the byte after "ppCh" is the terminator that unpack() compares as the
    // fifth byte of the tag.
    std::memset(m_tag, 0, sizeof(m_tag));
    std::memcpy(m_tag, "ppCh", 4);
}

// Deletes through m_owned, not m_parameters, because a removed parameter leaves the lists but
// lives until here. Pointers to it held elsewhere stay valid until then.
CPropertyManager::~CPropertyManager() {
    for (ParameterProperty* p : m_owned) delete p;
}

// Takes ownership. hostIndex counts only host-visible parameters: visible, hidden, visible get 0,
// -1 and 1.
ParameterProperty* CPropertyManager::adopt(ParameterProperty* p) {
    m_owned.push_back(p);
    m_parameters.push_back(p);
    if (p->getHostFlag()) {
        p->hostIndex = int32_t(m_hostParameters.size());
        m_hostParameters.push_back(p);
    } else {
        p->hostIndex = -1;
    }
    return p;
}

ParameterProperty* CPropertyManager::addParameter(const ParameterDescriptor& row) {
    // IDs are unique in the list: a second row with a known ID returns the first parameter as it
    // stands, and the new range and default are ignored.
    if (ParameterProperty* existing = findParameterByName(row.id.c_str())) return existing;
    ParameterProperty* p = new ParameterProperty();
    p->setFromDescriptor(&row);
    return adopt(p);
}

ParameterProperty* CPropertyManager::addParameter(const FixedTextParameterDescriptor& row) {
    // The text fields may be filled to the last character with no terminator, so each length is
    // bounded by its array.
    ParameterDescriptor d{std::string(row.id, strnlen(row.id, sizeof(row.id))),
                          std::string(row.name, strnlen(row.name, sizeof(row.name))),
                          std::string(row.shortName, strnlen(row.shortName, sizeof(row.shortName))),
                          row.minimum,
                          row.maximum,
                          row.initialValue,
                          row.defaultValue,
                          row.hostVisible,
                          row.skew,
                          row.displayType,
                          row.code};
    return addParameter(d);
}

ParameterProperty* CPropertyManager::getParameter(int32_t index) const {
    return index >= 0 && index < getParameterCount() ? m_parameters[size_t(index)] : nullptr;
}

ParameterProperty* CPropertyManager::getHostParameter(int32_t hostIndex) const {
    return hostIndex >= 0 && hostIndex < getHostParameterCount() ? m_hostParameters[size_t(hostIndex)] : nullptr;
}

// The first match wins; codes, unlike IDs, are not checked for duplicates when a parameter is
// added.
ParameterProperty* CPropertyManager::findParameterById(int32_t code) const {
    for (ParameterProperty* p : m_parameters)
        if (p->parameterCode == code) return p;
    return nullptr;
}

ParameterProperty* CPropertyManager::findParameterByName(const char* id) const {
    if (!id) return nullptr;
    for (ParameterProperty* p : m_parameters) {
        // A first character that differs settles it without the full comparison;
        // an ID without room compares equal to anything, as compare() has it.
        const Core::CString& text = p->idText();
        if (text.getCapacity() > 1 && text.getBuffer()[0] != id[0]) continue;
        if (text.compare(id) == 0) return p;
    }
    return nullptr;
}

ParameterProperty* CPropertyManager::findParameterByName(const char* id, int32_t instance) const {
    if (!id) return nullptr;
    return findParameterByName(withInstanceNumber(id, instance).c_str());
}

// Takes the parameter out of both lists without deleting it. One that is in neither list changes
// nothing.
void CPropertyManager::removeParameter(ParameterProperty* parameter) {
    m_parameters.erase(std::remove(m_parameters.begin(), m_parameters.end(), parameter), m_parameters.end());
    m_hostParameters.erase(std::remove(m_hostParameters.begin(), m_hostParameters.end(), parameter),
                           m_hostParameters.end());
}

void CPropertyManager::removeParameter(const char* id) {
    if (ParameterProperty* p = findParameterByName(id)) removeParameter(p);
}

int32_t CPropertyManager::saveChunk(const uint8_t** block) { return saveParameters(m_parameters, block); }

// The returned pointer leads into m_lastBlock, so it holds only until the next save or the end of
// the manager. An empty list gives size 0 and a null block.
int32_t CPropertyManager::saveParameters(const std::vector<ParameterProperty*>& parameters, const uint8_t** block) {
    m_lastBlock.clear();
    m_lastBlock.shrink_to_fit();
    if (block) *block = nullptr;
    const size_t count = parameters.size();
    // Divides instead of multiplying, so the check itself cannot overflow; past it, header and
    // records together fit an int32_t.
    if (count == 0 || count > size_t((std::numeric_limits<int32_t>::max() - kHeaderSize) / kRecordSize)) return 0;
    const int32_t raw = int32_t(count) * kRecordSize;

    // Zero-filled, so a short ID is padded and one cut at kMaxIdLength still ends in a terminator.
    std::vector<uint8_t> records(size_t(raw), 0);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* r = records.data() + i * kRecordSize;
        ParameterProperty* p = parameters[i];
        const char* id = p->getId();
        std::memcpy(r, id, strnlen(id, kMaxIdLength));
        writeLEFloat(r + 52, p->getValue());
        writeLEFloat(r + 56, p->getMin());
        writeLEFloat(r + 60, p->getMax());
    }

    m_lastBlock.assign(size_t(kHeaderSize) + size_t(raw), 0);
    uint8_t* h = m_lastBlock.data();
    std::memcpy(h, m_tag, sizeof(m_tag));
    writeLEInt32(h + 20, kHeaderSize);
    writeLEInt32(h + 24, kVersion);
    // The header first describes an uncompressed block, with flag 0 and stored size equal to raw
    // size. Both are overwritten only if compression succeeds.
    writeLEInt32(h + 28, 0);
    writeLEInt32(h + 32, raw);
    writeLEInt32(h + 36, raw);
    writeLEInt32(h + 40, kRecordSize);
    writeLEInt32(h + 44, int32_t(count));

    int32_t stored = raw;
    uLongf packed = uLongf(raw);
    // packed goes in as the room available and comes out as the bytes used. Data that would grow
    // under compression does not fit the raw size, so the call fails and the records are stored
    // plain.
    if (m_compress && compress2(h + kHeaderSize, &packed, records.data(), uLong(raw), 9) == Z_OK) {
        stored = int32_t(packed);
        writeLEInt32(h + 28, 1);
        writeLEInt32(h + 32, stored);
    } else {
        // Uncompressed, or compression did not fit the raw size: the record
        // area goes in as it is, which every loader accepts.
        std::memcpy(h + kHeaderSize, records.data(), size_t(raw));
    }
    // Cuts the unused tail that was reserved for the uncompressed case.
    m_lastBlock.resize(size_t(kHeaderSize) + size_t(stored));
    if (block) *block = m_lastBlock.data();
    return kHeaderSize + stored;
}

bool CPropertyManager::unpack(const void* data, int32_t length, Unpacked& out) const {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (!in || length < kHeaderSize) return false;
    // Sizes are handled in 64 bits, because products of header fields can exceed 32: 65536 records
    // of 65536 bytes would wrap to 0.
    const int64_t L = length;
    int64_t p = -1;
    // The tag is searched for, not expected at the start, so a block may follow other bytes.
    for (int64_t i = 0; i + int64_t(kTagMatch) <= L; ++i) {
        if (std::memcmp(in + i, m_tag, kTagMatch) == 0) {
            p = i;
            break;
        }
    }
    if (p < 0 || p + kHeaderSize > L) return false;

    const uint8_t* h = in + p;
    const int64_t version = readLEInt32(h + 24);
    const bool compressed = readLEInt32(h + 28) != 0;
    const int64_t stored = readLEInt32(h + 32);
    const int64_t raw = readLEInt32(h + 36);
    const int64_t recordSize = readLEInt32(h + 40);
    const int64_t count = readLEInt32(h + 44);
    // Bytes after the record area are allowed; an area that runs past the end is not.
    if (stored < 0 || raw < 0 || p + kHeaderSize + stored > L) return false;
    if (m_checkVersion && (version < m_lowestVersion || version > m_highestVersion)) return false;
    // With a positive record size and a raw size of at least 0, this equation also rules out a
    // negative count. A block of no records passes.
    if (recordSize < kMinRecordSize || count * recordSize != raw) return false;

    const uint8_t* area = h + kHeaderSize;
    try {
        return unpackArea(area, compressed, stored, raw, recordSize, count, out);
    } catch (const std::bad_alloc&) {
        Core::trace("allocation failed", "%lld bytes to unpack parameter records", static_cast<long long>(raw));
        return false;
    }
}

bool CPropertyManager::unpackArea(const uint8_t* area, bool compressed, int64_t stored, int64_t raw, int64_t recordSize,
                                  int64_t count, Unpacked& out) {
    if (compressed) {
        // zlib inflates at most about 1032 bytes from one stored byte.
        if (raw > 1032 * stored + 64) return false;
        // Under the limit above, 10 stored bytes can claim at most 10384, so a tiny block cannot
        // force a huge allocation.
        out.records.assign(size_t(raw), 0);
        uLongf got = uLongf(raw);
        // A stream that ends early would leave zeros at the tail to be read as records, so the
        // length must match exactly.
        if (uncompress(out.records.data(), &got, area, uLong(stored)) != Z_OK || int64_t(got) != raw) return false;
    } else {
        if (stored != raw) return false;
        out.records.assign(area, area + raw);
    }
    out.count = count;
    out.recordSize = recordSize;
    return true;
}

// Goes through the full unpacking, decompression included, and changes no parameter.
bool CPropertyManager::checkChunk(const void* data, int32_t length) const {
    Unpacked u;
    return unpack(data, length, u);
}

bool CPropertyManager::isOwnChunk(const void* data, int32_t length, IIDConverter* converter) const {
    Unpacked u;
    if (!unpack(data, length, u)) return false;
    for (int64_t i = 0; i < u.count; ++i) {
        char stored[kIdFieldSize];
        std::memcpy(stored, u.records.data() + i * u.recordSize, kMaxIdLength);
        stored[kMaxIdLength] = 0;
        const char* lookup = converter ? converter->convertId(stored) : stored;
        ParameterProperty* p = findParameterByName(lookup);
        // Framework parameters prove nothing about which effect wrote the block, so one match
        // outside them is required and is enough. The found parameter's ID is tested, not the
        // stored one, since the converter may have mapped it.
        if (p && p->getId()[0] != '_' && std::strcmp(p->getId(), "kBypass") != 0) return true;
    }
    return false;
}

bool CPropertyManager::loadChunk(const void* data, int32_t length, IIDConverter* converter) {
    // Instance -1 turns renumbering off.
    return loadChunk(data, length, converter, -1, {});
}

bool CPropertyManager::loadChunk(const void* data, int32_t length, IIDConverter* converter, int32_t instance,
                                 const std::vector<int32_t>& skipCodes) {
    Unpacked u;
    // The whole block is checked before the first value is set, so a refused one leaves the
    // parameters as they were.
    if (!unpack(data, length, u)) return false;
    for (int64_t i = 0; i < u.count; ++i) {
        const uint8_t* r = u.records.data() + i * u.recordSize;
        char stored[kIdFieldSize];
        // The stored field may lack a terminator, so one is added after the copy.
        std::memcpy(stored, r, kMaxIdLength);
        stored[kMaxIdLength] = 0;
        const float value = readLEFloat(r + 52);

        // Renumbering comes before conversion, so the converter sees the new number: with instance
        // 2, "Gain1" reaches it as "Gain2".
        std::string name = instance >= 0 ? withInstanceNumber(stored, instance) : std::string(stored);
        const char* lookup = converter ? converter->convertId(name.c_str()) : name.c_str();
        ParameterProperty* p = findParameterByName(lookup);
        // Unknown and skipped records are passed over without failing the load, and parameters the
        // block does not name keep their values.
        if (!p || std::find(skipCodes.begin(), skipCodes.end(), p->parameterCode) != skipCodes.end()) continue;
        p->setValue(value);
    }
    return true;
}

void CPropertyManager::suspendNotifications() {
    for (ParameterProperty* p : m_parameters) p->notifyFlag.store(false, std::memory_order_relaxed);
}

// Listeners are called for each parameter, changed or not, as this keeps no record of what moved
// meanwhile. The flag goes up just before the call, so while the first is reported the later ones
// are still suspended.
void CPropertyManager::resumeNotifications() {
    for (ParameterProperty* p : m_parameters) {
        p->notifyFlag.store(true, std::memory_order_relaxed);
        p->notifyListeners();
    }
}

void CPropertyManager::resetToDefaults() {
    for (ParameterProperty* p : m_parameters) p->resetToDefault();
}

}  // namespace Halyard
