// The format registry: ten built-in entries (dispatched by code, without
// functions) and the formats applications add with their own readers,
// writers and content tests.
#pragma once
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

class TIOParamsVals;

using TVXReadImageStream = void (*)(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress,
                                    bool Preview);
using TVXWriteImageStream = void (*)(TStream* Stream, TBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
using TVXTryImageStream = bool (*)(TStream* Stream);

struct TVXFileFormatInfo {
  int FileType = 0;
  std::string FullName;    // at most 80 characters
  std::string Extensions;  // without dot, separated by ";"
  TVXReadImageStream ReadFunction = nullptr;
  TVXWriteImageStream WriteFunction = nullptr;
  TVXTryImageStream TryFunction = nullptr;
};
using PVXFileFormatInfo = TVXFileFormatInfo*;

// Built-in format identifiers.
enum : int {
  ioTIFF = 1, ioGIF = 2, ioJPEG = 3, ioPCX = 4, ioBMP = 5, ioICO = 6, ioCUR = 7, ioPNG = 8, ioWMF = 9, ioEMF = 10,
};

// The global list (owned records). Built at start-up with the ten built-in entries.
std::vector<PVXFileFormatInfo>& vxgFileFormats();

// Entry for a format identifier, or nullptr.
PVXFileFormatInfo VXFileFormatGetInfo(int FileType);
// Entry whose extension list holds Ext (without dot, any case), or nullptr.
PVXFileFormatInfo VXFileFormatGetInfo2(const std::string& Ext);
// Adds (a copy of) an application format; truncates the names to 80 characters.
void VXRegisterFileFormat(const TVXFileFormatInfo& Info);
// First extension of an entry, upper case ("" when none).
std::string VXFirstExtension(const TVXFileFormatInfo& Info);
// Appends a copy of Info (same as VXRegisterFileFormat).
void VXFileFormatAdd(const TVXFileFormatInfo& Info);
// Removes the first entry with that identifier, if any.
void VXFileFormatRemove(int FileType);
// The Index-th (from 0) item of the entry's extension list, as stored; "" when absent.
std::string VXFileFormatGetExt(int FileType, int Index);
// Number of items in the entry's extension list (0 without entry).
int VXFileFormatGetExtCount(int FileType);

}  // namespace vx
