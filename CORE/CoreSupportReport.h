// The support report: a text file on the desktop describing the system, the
// host program and the product, followed by the caller's texts.
#pragma once
#include <cstdint>

// Writes "<product>_support_<YYYY-MM-DD HH_MM_SS>.txt" into the desktop folder;
// nothing when there is no desktop folder. The extra texts may be null.
void writeSupportReport(const char* productName, float sampleRate, int32_t maxBlockSize, const char* version,
                        const char* interfaceName, const char* firstExtra, const char* secondExtra);
// Each answers a malloc'ed text the caller frees, or null. A section is cut at
// a character before it would reach 32768 bytes.
char* buildSystemSection();
char* buildHostSection(int32_t maxBlockSize, float sampleRate, const char* interfaceName);
