// The drawing pieces modules share: each draws one image entry over the canvas.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modules/kit/ModuleEntry.h"

namespace Artwork {

// Why the entry cannot be drawn (its sizes, frames or piece); empty when it can.
std::string checkImage(const ModuleKit::ImageEntry& image);

// The entry's pixels, BGRA with straight alpha, rows top down. Check first.
std::vector<uint8_t> drawImage(const ModuleKit::ImageEntry& image);

// The pixels as a PNG file's bytes, a strip's frames stored to decode apart;
// empty on failure.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& bgra, int width, int height, int frames = 1);

}  // namespace Artwork
