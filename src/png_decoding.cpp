/*
 * Decodes in two steps with libpng's simplified API: the header gives the dimensions, then the
 * pixels fill a buffer sized from them.
 */
#include "png_decoding.hpp"

#include <png.h>

#include <cstring>

namespace talvo {

Result<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return fail(std::string("PNG illisible : ") + image.message);
  // Must precede PNG_IMAGE_SIZE, which depends on the format: 256 x 256 at 4 bytes gives 262144.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return fail("PNG illisible : " + why);
  }
  return out;
}

}  // namespace talvo
