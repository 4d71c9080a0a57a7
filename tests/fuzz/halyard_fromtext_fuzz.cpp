// Typed parameter text over every display type: the value stays in the range,
// a text parameter's buffer is never overrun, and the value's display text
// always fits its buffer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "halyard/ParameterText.h"

using namespace Halyard;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input runs 17 types by 3 ranges, and each of those 51 parameters is formatted 24 times,
    // so long inputs are dropped.
    if (size > 4096) return 0;
    const std::string text = data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    constexpr int32_t kUserBytes = 16;
    for (int32_t type = 0; type <= 16; ++type) {
        // The last range is reversed, which is why the bounds are sorted below: 20 and 1 give lo 1
        // and hi 20.
        for (const auto& range : {std::pair<float, float>{-1.0f, 1.0f}, {0.0f, 127.0f}, {20.0f, 1.0f}}) {
            ParameterProperty p;
            p.setName("A fuzzed parameter");
            p.setDisplayType(type);
            p.setMin(range.first);
            p.setMax(range.second);
            // An exact-size heap block lets a sanitizer catch a write one byte past the end. The
            // 'u' fill holds no zero, so a terminator found later was written by the parameter
            // code.
            std::unique_ptr<char[]> user(new char[kUserBytes]);
            std::memset(user.get(), 'u', kUserBytes);
            p.userData = user.get();
            p.setUserDataCapacity(kUserBytes);

            p.setFromText(text.c_str());
            const float v = p.getValue();
            const float lo = std::fmin(range.first, range.second), hi = std::fmax(range.first, range.second);
            // NaN fails both comparisons, so it has to be let through explicitly.
            require(std::isnan(v) || (v >= lo && v <= hi));
            if (type == kDisplayText) require(std::memchr(user.get(), 0, kUserBytes) != nullptr);

            for (int32_t flags = 0; flags < 8; ++flags) {
                // One byte has room for the terminator alone, and seven forces longer text to be
                // cut.
                for (int32_t bytes : {1, 7, kDisplayTextSize}) {
                    std::unique_ptr<char[]> out(new char[size_t(bytes)]);
                    p.formatValue(v, out.get(), flags, bytes);
                    require(std::memchr(out.get(), 0, size_t(bytes)) != nullptr);
                }
            }
            std::unique_ptr<char[]> pair(new char[kDisplayTextSize]);
            formatParameterPairText(&p, &p, pair.get());
            require(std::memchr(pair.get(), 0, kDisplayTextSize) != nullptr);
        }
    }
    return 0;
}
