#pragma once
// Decoding of PNG files into RGBA pixels.
#include <cstdint>
#include <span>
#include <string>

#include "result.hpp"
#include "rgba_image.hpp"

namespace talvo {

// Decodes PNG bytes into 8-bit RGBA.
Result<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png);

}  // namespace talvo
