/*
 * Connects libpng's byte transfers to a TStream. C++ exceptions must not unwind through the C
 * library, so both callbacks park them in the shared StreamLink and fail through png_error
 * instead.
 */
#include <vexora/codecs/png/PngStreamIO.h>

namespace vx::pngio {

void ReadFn(png_structp png, png_bytep data, size_t length) {
  StreamLink* link = static_cast<StreamLink*>(png_get_io_ptr(png));
  int64_t got = 0;
  bool failed = false;
  try {
    // A short read also fails, but leaves link->error empty.
    got = link->stream->Read(data, static_cast<int64_t>(length));
  } catch (...) {
    link->error = std::current_exception();
    failed = true;
  }
  // Nothing may be alive here: png_error leaves through longjmp.
  if (failed || got != static_cast<int64_t>(length)) png_error(png, "unexpected end of data");
}

void WriteFn(png_structp png, png_bytep data, size_t length) {
  StreamLink* link = static_cast<StreamLink*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    link->stream->WriteBuffer(data, static_cast<int64_t>(length));
  } catch (...) {
    link->error = std::current_exception();
    failed = true;
  }
  // Raised outside the handler, because a longjmp out of a catch block would skip the exception's
  // cleanup.
  if (failed) png_error(png, "write error");
}

void FlushFn(png_structp) {}

}  // namespace vx::pngio
