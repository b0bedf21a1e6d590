#include "png_io.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image_limits.h"

namespace {

// Where libpng's bytes go, and the first error met on the way: libpng's own
// writer reports a failed fwrite as a bare "Write Error", so the system's
// reason is kept here.
struct Sink {
  FILE* fp;
  volatile int error;  // read after libpng's longjmp
};

void SinkWrite(png_structp png, png_bytep data, size_t length) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, sink->fp) != length) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

void SinkFlush(png_structp png) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fflush(sink->fp) != 0) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

// libpng's own handlers print to stderr ("libpng error: ..."); the message
// the tool prints names the file and the system's reason instead.
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

int Channels(const CCA_Dib& dib) { return dib.IsMask() ? 1 : dib.m_Format == CA_DIB_ARGB32 ? 4 : 3; }

// Runs inside libpng's setjmp scope, which a failed write leaves by longjmp:
// nothing here may own memory (a destructor skipped is a leak), so the row
// buffer is the caller's.
void WriteImage(png_structp png, png_infop info, Sink* sink, const CCA_Dib& dib, png_byte* row) {
  const int w = dib.m_nWidth, h = dib.m_nHeight;
  const bool alpha = dib.m_Format == CA_DIB_ARGB32;
  const bool grey = dib.IsMask() != 0;
  const int channels = Channels(dib);
  png_set_write_fn(png, sink, SinkWrite, SinkFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               grey ? PNG_COLOR_TYPE_GRAY : alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned int c = dib.GetPixel(x, y);
      png_byte* p = row + static_cast<size_t>(x) * channels;
      if (grey) {
        p[0] = static_cast<png_byte>(c >> 24);
      } else {
        p[0] = static_cast<png_byte>(c >> 16);
        p[1] = static_cast<png_byte>(c >> 8);
        p[2] = static_cast<png_byte>(c);
        if (alpha) p[3] = static_cast<png_byte>(c >> 24);
      }
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
}

// Encodes the bitmap into an open stream and closes it. Returns 0 or the
// errno of the first failure, the close included (a full disk often shows
// only when the last buffer is flushed).
int EncodeAndClose(FILE* fp, const CCA_Dib& dib) {
  Sink sink{fp, 0};
  std::vector<png_byte> row(static_cast<size_t>(dib.m_nWidth) * Channels(dib));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return ENOMEM;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    return sink.error ? sink.error : EIO;
  }
  WriteImage(png, info, &sink, dib, row.data());
  png_destroy_write_struct(&png, &info);
  int error = 0;
  if (std::fflush(fp) != 0 || std::ferror(fp)) error = errno ? errno : EIO;
  if (std::fclose(fp) != 0 && !error) error = errno ? errno : EIO;
  return error;
}

std::string Failure(const std::string& file, int error) {
  return "cannot write " + file + ": " + std::strerror(error);
}

}  // namespace

std::string WritePng(const CCA_Dib& dib, const std::string& file) {
  if (!dib.IsValid()) return "the bitmap has no pixels";
  struct stat st;
  const bool exists = ::stat(file.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe: there is nothing to rename over, and a temporary
    // file beside /dev/full would be created in /dev.
    errno = 0;
    FILE* fp = std::fopen(file.c_str(), "wb");
    if (!fp) return Failure(file, errno);
    const int error = EncodeAndClose(fp, dib);
    return error ? Failure(file, error) : std::string();
  }

  // A regular file: written beside its final name (the same file system, so
  // the rename is atomic), through a symbolic link to where it leads.
  std::string target = file;
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(file.c_str(), resolved)) target = resolved;
  }
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return Failure(file, errno);
  temp = name.data();
  // mkstemp makes the file private; the PNG gets the mode a new file would
  // have (or the one the replaced file had).
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode = ::umask(0);
    ::umask(mode);
    mode = 0666 & ~mode;
  }
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  FILE* fp = error ? nullptr : ::fdopen(fd, "wb");
  if (!fp) {
    if (!error) error = errno;
    ::close(fd);
  } else {
    error = EncodeAndClose(fp, dib);
  }
  if (!error && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return Failure(file, error);
  }
  return std::string();
}

CCA_Dib* ReadPng(const std::string& file, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    error = "cannot read PNG " + file + ": " + image.message;
    return nullptr;
  }
  const std::string tooLarge = ImageSizeError(image.width, image.height);
  if (!tooLarge.empty()) {
    png_image_free(&image);
    error = "PNG " + file + ": " + tooLarge;
    return nullptr;
  }
  // libpng's simplified API gives straight-alpha BGRA, the byte order of a
  // format-7 bitmap.
  image.format = PNG_FORMAT_BGRA;
  std::unique_ptr<CCA_Dib> dib(new CCA_Dib);
  if (!dib || !dib->Create(static_cast<int>(image.width), static_cast<int>(image.height), CA_DIB_ARGB32)) {
    png_image_free(&image);
    error = "PNG " + file + ": no memory for its pixels";
    return nullptr;
  }
  if (!png_image_finish_read(&image, nullptr, dib->m_pBits, static_cast<png_int_32>(dib->m_nPitch), nullptr)) {
    error = "cannot decode PNG " + file + ": " + image.message;
    png_image_free(&image);
    return nullptr;
  }
  return dib.release();
}
