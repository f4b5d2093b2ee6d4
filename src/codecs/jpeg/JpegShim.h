// The only place where libjpeg's longjmp error exits land. Every function
// here wraps one library call in setjmp and reports a fatal library error by
// returning false; the aborting flag linked to the error manager is set by
// then. Callers keep their C++ objects in their own frames, which longjmp
// never crosses: it unwinds only library frames and the stream callbacks,
// and those hold no objects with destructors when they raise.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace vx::jpegshim {

struct ErrorMgr {
  jpeg_error_mgr pub;  // first, so the library's pointer converts back
  std::jmp_buf jump;
  bool* aborting;      // set on every fatal error (may be null)
  bool dataLost;       // a warning said entropy data was missing or corrupt
  char message[JMSG_LENGTH_MAX];  // text of the fatal error, empty before one
};

// Installs the silent error manager (fatal error → aborting flag + jump).
jpeg_error_mgr* InitErrorMgr(ErrorMgr* err, bool* aborting);

bool CreateDecompress(j_decompress_ptr cinfo);
bool SaveMarkers(j_decompress_ptr cinfo, int code, unsigned limit);
bool ReadHeader(j_decompress_ptr cinfo);
bool CalcOutputDimensions(j_decompress_ptr cinfo);
bool StartDecompress(j_decompress_ptr cinfo);
bool ReadScanlines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION maxLines, JDIMENSION* got);
bool FinishDecompress(j_decompress_ptr cinfo);

// Settings for a compressor, applied in one protected call.
struct CompressSettings {
  JDIMENSION width, height;
  int components;
  J_COLOR_SPACE inColorSpace, fileColorSpace;
  J_DCT_METHOD dct;
  int quality, smoothing;
  bool optimize, progressive;
  UINT8 densityUnit;
  UINT16 xDensity, yDensity;
};
bool CreateCompress(j_compress_ptr cinfo);
bool SetupCompress(j_compress_ptr cinfo, const CompressSettings* s);
bool StartCompress(j_compress_ptr cinfo);
bool WriteScanlines(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count);
bool FinishCompress(j_compress_ptr cinfo);

// Raises a fatal library error from inside a callback (never returns).
[[noreturn]] void Fail(j_common_ptr cinfo, int msgCode);

}  // namespace vx::jpegshim
