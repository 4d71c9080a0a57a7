// The parameter list of one effect instance and its "ppCh" parameter block.
//
// Block (32-bit little-endian integers, IEEE single floats): tag "ppCh" and
// 16 zero bytes, header size 48, version 4096, compressed flag, stored size,
// raw size, record size 64, record count; then the record area (zlib when
// flagged). Record: 52-byte NUL-terminated ID, value, minimum, maximum.
#pragma once
#include <cstdint>
#include <vector>

#include "halyard/ParameterDescriptor.h"
#include "halyard/ParameterProperty.h"

namespace Halyard {

// A parameter row whose three texts are fixed 128-character arrays.
struct FixedTextParameterDescriptor {
    char id[128];
    char name[128];
    char shortName[128];
    float minimum;
    float maximum;
    float initialValue;
    float defaultValue;
    bool hostVisible;
    float skew;
    int32_t displayType;
    int32_t code;
};

class CPropertyManager {
public:
    static constexpr int32_t kHeaderSize = 48;
    static constexpr int32_t kVersion = 0x1000;
    static constexpr int32_t kRecordSize = 64;
    static constexpr int32_t kIdFieldSize = 52;

    // Maps a stored parameter ID to the ID to look up now; the text stays
    // valid until the next call.
    class IIDConverter {
    public:
        virtual ~IIDConverter() = default;
        virtual const char* convertId(const char* storedId) = 0;
    };

    CPropertyManager();
    virtual ~CPropertyManager();
    CPropertyManager(const CPropertyManager&) = delete;
    CPropertyManager& operator=(const CPropertyManager&) = delete;

    // The parameter with the row's ID when there is one; otherwise a new one
    // built from the row, appended, and given a host index when host-visible.
    ParameterProperty* addParameter(const ParameterDescriptor& row);
    ParameterProperty* addParameter(const FixedTextParameterDescriptor& row);

    ParameterProperty* getParameter(int32_t index) const;
    ParameterProperty* getHostParameter(int32_t hostIndex) const;
    int32_t getParameterCount() const { return int32_t(m_parameters.size()); }
    int32_t getHostParameterCount() const { return int32_t(m_hostParameters.size()); }
    ParameterProperty* findParameterById(int32_t code) const;
    ParameterProperty* findParameterByName(const char* id) const;
    // Lookup with the first non-zero number in id replaced by instance.
    ParameterProperty* findParameterByName(const char* id, int32_t instance) const;

    // Takes a parameter out of the parameter and host lists; it is neither
    // deleted nor are host indices renumbered.
    void removeParameter(ParameterProperty* parameter);
    void removeParameter(const char* id);

    // Builds the block of every parameter; hands out the manager's buffer,
    // valid until the next save, and answers its size (0 without parameters).
    int32_t saveChunk(const uint8_t** block);
    // The same block format for a caller's list of parameters.
    int32_t saveParameters(const std::vector<ParameterProperty*>& parameters, const uint8_t** block);

    // Whether data hold a block that a load would apply: found, sizes
    // consistent, version accepted, record area unpacked.
    bool checkChunk(const void* data, int32_t length) const;
    // Whether data hold a block that a load would apply (as checkChunk) and at
    // least one of its records names, through the converter, a parameter beside
    // the rows every effect shares (IDs beginning with '_', and "kBypass"). A
    // block without records, or with none of this effect's, is refused.
    bool isOwnChunk(const void* data, int32_t length, IIDConverter* converter) const;
    // Applies a block's values; answers whether it did. A refused block
    // changes no parameter.
    bool loadChunk(const void* data, int32_t length, IIDConverter* converter = nullptr);
    // The full loader: with instance >= 0 the first non-zero number of each
    // stored ID becomes the instance number; parameters whose code is in skip
    // are left alone.
    bool loadChunk(const void* data, int32_t length, IIDConverter* converter, int32_t instance,
                   const std::vector<int32_t>& skipCodes);

    void suspendNotifications();
    // Sets every parameter's notify flag and calls all its listeners, in list order.
    void resumeNotifications();
    void resetToDefaults();

    void setCompression(bool on) { m_compress = on; }
    bool getCompression() const { return m_compress; }
    void setVersionCheck(bool on) { m_checkVersion = on; }

private:
    struct Unpacked;
    bool unpack(const void* data, int32_t length, Unpacked& out) const;
    static bool unpackArea(const uint8_t* area, bool compressed, int64_t stored, int64_t raw, int64_t recordSize,
                           int64_t count, Unpacked& out);
    ParameterProperty* adopt(ParameterProperty* parameter);

    char m_tag[20];
    std::vector<ParameterProperty*> m_parameters;
    std::vector<ParameterProperty*> m_hostParameters;
    std::vector<ParameterProperty*> m_owned;
    std::vector<uint8_t> m_lastBlock;
    bool m_compress = true;
    bool m_checkVersion = true;
    int32_t m_lowestVersion = 0;
    int32_t m_highestVersion = 0xFFFFFF;
};

}  // namespace Halyard
