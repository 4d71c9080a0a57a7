// Builds "RESOURCE2" packs from files, as binary packs or as C source that
// declares the pack as `unsigned char kResource[]` and `unsigned int kResource_size`.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "halyard/ResourcePack.h"

class CResourcePackBuilder {
public:
    CResourcePackBuilder() = default;
    ~CResourcePackBuilder();
    CResourcePackBuilder(const CResourcePackBuilder&) = delete;
    CResourcePackBuilder& operator=(const CResourcePackBuilder&) = delete;

    // Adds the file as one entry, named after its file name when entryName is
    // null. Each entry is a zlib stream, or its scrambled bytes when the stream
    // would not be shorter. False (nothing added) when the file cannot be read
    // whole or the name does not fit 255 characters.
    bool addFile(const char* path, const char* entryName);
    // Adds bytes as one entry, as addFile does.
    bool addBytes(const char* entryName, const uint8_t* bytes, int32_t count);
    // Whether bytes would go in as they are (scrambled), their zlib stream not being shorter.
    static bool storesAsIs(const uint8_t* bytes, int32_t count);
    // Writes the pack and empties the builder. False when the file cannot be
    // written whole or the directory does not compress (the reader could not
    // open such a pack).
    bool write(const char* path, bool asCSource);
    // Appends bytes to C source output: "%#0x," each, a new line after every 15th.
    void writeCSourceBytes(const uint8_t* bytes, int32_t count, FILE* file);
    int32_t getCount() const { return static_cast<int32_t>(entries.size()); }
    // Whether entry `index` went in as a zlib stream (not stored scrambled).
    bool isCompressed(int32_t index) const {
        return index >= 0 && index < getCount() && entries[static_cast<size_t>(index)].packedSize > 0;
    }

private:
    bool emit(const uint8_t* bytes, size_t count, FILE* file, bool asCSource);
    void clear();

    std::vector<ResourcePackEntry> entries;
    std::vector<std::vector<uint8_t>> blocks;
    int32_t lineCount = 0;
    int32_t total = 0;
};
