// The registry hive reader over arbitrary bytes: what parses serialises back to
// a text that parses to the same hive.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <windows.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor_platform::Hive hive;
    if (!qor_platform::parseHive(std::string(reinterpret_cast<const char*>(data), size), hive)) {
        if (!hive.keys.empty()) std::abort();
        return 0;
    }
    const std::string text = qor_platform::serializeHive(hive);
    qor_platform::Hive again;
    if (!qor_platform::parseHive(text, again) || qor_platform::serializeHive(again) != text) std::abort();
    return 0;
}
