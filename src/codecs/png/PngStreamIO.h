// Stream callbacks shared by the PNG reader and writer.
#pragma once
#include <exception>

#include <png.h>

#include <vexora/platform/core/Streams.h>

namespace vx::pngio {

// What the callbacks reach through the library's I/O pointer. A stream
// exception is kept here and raised again once the library has let go.
struct StreamLink {
  TStream* stream = nullptr;
  std::exception_ptr error;
};

void ReadFn(png_structp png, png_bytep data, size_t length);
void WriteFn(png_structp png, png_bytep data, size_t length);
void FlushFn(png_structp png);

}  // namespace vx::pngio
