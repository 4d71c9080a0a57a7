/*
 * Instantiates the MD5 class for this SDK's name tag and forwards each SDK digest function to a
 * shared template, which does the work with that class or on a finished digest.
 */
#include "SDKs/Sonark/sonark_md5.h"

template class BasicMD5<Sonark::kMD5SourceName>;

namespace Sonark {

void md5OfText(const char* text, uint8_t output[16]) { md5_detail::digestOfText<CMD5>(text, output); }
char* md5HexOfText(const char* text) { return md5_detail::hexOfText<CMD5>(text); }
char* md5HexOfFile(const char* path) { return md5_detail::hexOfFile<CMD5>(path); }
char* md5DigestToHex(const uint8_t digest[16]) { return md5_detail::digestToHex(digest); }
void md5HexOfTextInto(const char* text, char output[33]) { md5_detail::hexOfTextInto<CMD5>(text, output); }

}  // namespace Sonark
