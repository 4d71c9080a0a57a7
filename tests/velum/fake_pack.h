// A resource pack over named byte arrays, installed as the toolkit's pack access.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velum_test {

struct FakePack {
    std::map<std::string, std::vector<uint8_t>> entries;
    int opens = 0;
    int closes = 0;
    int handedOut = 0;  // buffers given by get and not yet released
    // With closedUntilOpened, get finds nothing between a close and the next open,
    // as the real reader does.
    bool closedUntilOpened = false;
    bool open = false;
};

// The pack every get/release/open/close of the toolkit reaches while installed.
FakePack& fakePack();
void installFakePack();

std::vector<uint8_t> readFile(const std::string& path);
extern const char kRegularFontFile[];
extern const char kBoldFontFile[];

}  // namespace velum_test
