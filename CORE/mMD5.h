// MD5 digests of the core library.
#pragma once
#include "SDKs/Sonark/md5_impl.h"

inline constexpr char kCoreMD5SourceName[] = "..\\mMD5";

using CMD5 = BasicMD5<kCoreMD5SourceName>;

// The digest of the text's bytes, without the NUL.
void md5OfText(const char* text, uint8_t output[16]);
// New hexadecimal texts (33 bytes from malloc); release with free.
char* md5HexOfText(const char* text);
char* md5HexOfFile(const char* path);  // null when the file cannot be opened
char* md5DigestToHex(const uint8_t digest[16]);
void md5HexOfTextInto(const char* text, char output[33]);
