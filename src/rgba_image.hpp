#pragma once
// An image as 8-bit RGBA pixels, the form a window icon is given in.
#include <cstdint>
#include <vector>

namespace talvo {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row by row
};

}  // namespace talvo
