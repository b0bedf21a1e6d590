#include "png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
}  // namespace

namespace {

// Runs inside libpng's setjmp scope: nothing here may be needed after a
// longjmp, so all of it lives in this frame.
void WriteImage(png_structp png, png_infop info, FILE* fp, const CCA_Dib& dib) {
  const int w = dib.m_nWidth, h = dib.m_nHeight;
  const bool alpha = dib.m_Format == CA_DIB_ARGB32;
  const bool grey = dib.IsMask() != 0;
  const int channels = grey ? 1 : alpha ? 4 : 3;
  std::vector<png_byte> row(static_cast<size_t>(w) * channels);
  png_init_io(png, fp);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               grey ? PNG_COLOR_TYPE_GRAY : alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned int c = dib.GetPixel(x, y);
      png_byte* p = &row[static_cast<size_t>(x) * channels];
      if (grey) {
        p[0] = static_cast<png_byte>(c >> 24);
      } else {
        p[0] = static_cast<png_byte>(c >> 16);
        p[1] = static_cast<png_byte>(c >> 8);
        p[2] = static_cast<png_byte>(c);
        if (alpha) p[3] = static_cast<png_byte>(c >> 24);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

}  // namespace

std::string WritePng(const CCA_Dib& dib, const std::string& file) {
  if (!dib.m_pBits) return "the bitmap has no pixels";
  std::unique_ptr<FILE, FileCloser> fp(std::fopen(file.c_str(), "wb"));
  if (!fp) return "cannot open " + file + " for writing";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "libpng failed writing " + file;
  }
  WriteImage(png, info, fp.get(), dib);
  png_destroy_write_struct(&png, &info);
  return std::string();
}

CCA_Dib* ReadPng(const std::string& file, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    error = "cannot read PNG " + file + ": " + image.message;
    return nullptr;
  }
  // libpng's simplified API gives straight-alpha BGRA, the byte order of a
  // format-7 bitmap.
  image.format = PNG_FORMAT_BGRA;
  CCA_Dib* dib = new CCA_Dib;
  if (!dib || !dib->Create(static_cast<int>(image.width), static_cast<int>(image.height), CA_DIB_ARGB32)) {
    png_image_free(&image);
    delete dib;
    error = "PNG " + file + " is too large";
    return nullptr;
  }
  if (!png_image_finish_read(&image, nullptr, dib->m_pBits, static_cast<png_int_32>(dib->m_nPitch), nullptr)) {
    error = "cannot decode PNG " + file + ": " + image.message;
    png_image_free(&image);
    delete dib;
    return nullptr;
  }
  return dib;
}
