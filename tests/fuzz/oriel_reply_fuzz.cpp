// The support server's reply over arbitrary bytes: every key's value lies inside
// the text, holds no line end, and stops at the first zero byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oriel/CKeyValueReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reply is followed by a zero byte, as the client's body is.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Oriel::CKeyValueReply reply(text.c_str(), text.size());
    for (const char* key : {"PRODUCT_PAGE", "UPDATE", "URL", "SHA256", "U", ""}) {
        const std::string value = reply.getValue(key);
        if (value.size() > text.size() || value.find_first_of("\r\n") != std::string::npos ||
            value.find('\0') != std::string::npos)
            std::abort();
        if (!value.empty() && text.find(value) == std::string::npos) std::abort();
        if (reply.isTrue(key) != (value == "1")) std::abort();
    }
    const int64_t number = Oriel::parseDecimal(text.c_str());
    if (number < 0 || (number > 0 && (text[0] < '0' || text[0] > '9'))) std::abort();
    return 0;
}
