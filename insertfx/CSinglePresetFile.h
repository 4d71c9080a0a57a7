// Preset files: a 200-byte header naming the effect and the preset, then the
// effect's own chunk as it gives it to the host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "halyard/FileFormat.h"

class CInsertFX;

namespace Velum {

struct PresetFileHeader {
    static constexpr int kEffectNameLength = 64;
    static constexpr int kPresetNameLength = 127;
    char effectName[kEffectNameLength];
    char zero;
    char presetName[kPresetNameLength];
    uint8_t reserved[4];
    uint8_t chunkLength[4];  // little-endian
};
static_assert(sizeof(PresetFileHeader) == 200, "the header is 200 bytes");

class PresetSource;

class CSinglePresetFile : public Halyard::CFileFormat {
public:
    // Largest chunk a reader accepts.
    static constexpr uint32_t kMaxChunkLength = 64u << 20;

    // What the last read did.
    enum ReadStatus {
        kReadNone,        // nothing read yet
        kReadLoaded,      // own file, chunk handed to the effect
        kReadForeign,     // whole header of another effect: its name taken, effect untouched
        kReadDamaged,     // short header, bad length or no memory: nothing changed
        kReadCannotOpen,  // no effect or no file: nothing changed
        kReadRefused,     // own file, whole chunk, which the effect refused: nothing changed
    };

    CSinglePresetFile();

    // 1 written; 0 not written, and then no file is left behind.
    virtual int32_t write(CInsertFX* effect, const char* path);
    // The same for a chunk made by other means than the effect's getChunk.
    int32_t writeChunk(const char* effectName, const void* chunk, uint32_t size, const char* path);
    // 1 when the file could be opened, accepted or not (see getReadStatus);
    // 0 without an effect or file. Only a loaded or foreign header replaces
    // the image.
    virtual int32_t read(CInsertFX* effect, const char* path);
    // The same for the file's bytes already read (data null: it could not be
    // opened); path names it in traces.
    int32_t readImage(CInsertFX* effect, const char* path, const void* data, size_t size);
    virtual const char* getPresetName();

    ReadStatus getReadStatus() const { return readStatus_; }
    // Puts text into the preset-name field, cut to 127 bytes.
    void setPresetName(const char* text);

    PresetFileHeader header_;

private:
    int32_t readFrom(CInsertFX* effect, const char* path, PresetSource& source);

    ReadStatus readStatus_ = kReadNone;
};

}  // namespace Velum
