// MD5 digests of the Sonark SDK.
#pragma once
#include "SDKs/Sonark/md5_impl.h"

namespace Sonark {

inline constexpr char kMD5SourceName[] = "..\\SDKs\\Sonark\\sonark_md5";

using CMD5 = BasicMD5<kMD5SourceName>;

// The digest of the text's bytes, without the NUL.
void md5OfText(const char* text, uint8_t output[16]);
// New hexadecimal texts (33 bytes from malloc); release with free.
char* md5HexOfText(const char* text);
char* md5HexOfFile(const char* path);  // null when the file cannot be opened
char* md5DigestToHex(const uint8_t digest[16]);
void md5HexOfTextInto(const char* text, char output[33]);

}  // namespace Sonark
