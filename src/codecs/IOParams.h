// The per-image parameter record: what a file said after loading, what to
// write before saving, one group of fields per format. It can be copied,
// described in words, and stored in a stream or file (version 2 layout).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/LzwHooks.h>
#include <vexora/platform/core/Streams.h>

namespace vx {

enum TIOTIFFCompression : uint8_t {
  ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW, ioTIFF_OLDJPEG,
  ioTIFF_JPEG, ioTIFF_PACKBITS
};
enum TIOTIFFPhotometInterpret : uint8_t {
  ioTIFF_WHITEISZERO, ioTIFF_BLACKISZERO, ioTIFF_RGB, ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK, ioTIFF_CMYK,
  ioTIFF_YCBCR, ioTIFF_CIELAB
};
enum TIOJPEGColorspace : uint8_t { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
enum TIOJPEGDctMethod : uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIOJPEGScale : uint8_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOBMPVersion : uint8_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2 };
enum TIOBMPCompression : uint8_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };
enum TIOPCXCompression : uint8_t { ioPCX_UNCOMPRESSED, ioPCX_RLE };
enum TIOPNGFilter : uint8_t { ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_PAETH };
// Transparency a file had (the library's bitmaps have none): none, an alpha
// channel (PNG with alpha, 32-bit icons), or one colour or palette entries
// marked transparent (GIF, PNG tRNS).
enum TIOAlpha : uint8_t { ioALPHA_NONE, ioALPHA_CHANNEL, ioALPHA_KEY };

// What a parameter record asks of the component that owns it: the bitmap
// whose size becomes the default, and the attached view's resolution.
class TIOParamsOwner {
 public:
  virtual ~TIOParamsOwner() = default;
  // nullptr when no bitmap is attached.
  virtual TBitmap* ParamsOwnerBitmap() = 0;
  // false when no view is attached.
  virtual bool ParamsOwnerDPI(int& DpiX, int& DpiY) = 0;
};

class TIOParamsVals : public TObject {
 public:
  explicit TIOParamsVals(TIOParamsOwner* Owner = nullptr);
  ~TIOParamsVals() override = default;
  std::string ClassName() const override { return "TIOParamsVals"; }

  void SetDefaultParams();
  void Assign(const TIOParamsVals& Source);
  void SaveToStream(TStream* Stream) const;
  // Reads a stored record (versions 0 to 2). Counts and lengths are checked
  // against what remains of the stream; a stream that ends early keeps what
  // was read (ColorMapCount = entries actually read) and returns false.
  bool LoadFromStream(TStream* Stream);
  void SaveToFile(const std::string& FileName) const;
  bool LoadFromFile(const std::string& FileName);
  std::string GetFileTypeStr() const;

  TIOParamsOwner* Owner() const { return FOwner; }

  // Replaces the palette (frees the old one); Count entries copied from Map.
  void SetColorMap(const TRGB* Map, int Count);
  void FreeColorMap();

  int BitsPerSample = 8;
  int SamplesPerPixel = 3;
  int Width = 0;
  int Height = 0;
  int DpiX = 0;
  int DpiY = 0;
  int FileType = 0;
  TIOTIFFCompression TIFF_Compression = ioTIFF_UNCOMPRESSED;
  int TIFF_ImageIndex = 0;
  TIOTIFFPhotometInterpret TIFF_PhotometInterpret = ioTIFF_RGB;
  int TIFF_PlanarConf = 1;
  int TIFF_XPos = 0;
  int TIFF_YPos = 0;
  std::string TIFF_DocName;
  std::string TIFF_ImageDescription;
  std::string TIFF_PageName;
  int TIFF_PageNumber = 0;
  int TIFF_PagesCount = 0;
  TTIFFLZWDecompFunc TIFF_LZWDecompFunc = nullptr;
  TTIFFLZWCompFunc TIFF_LZWCompFunc = nullptr;
  std::string GIF_Version = "GIF89a";
  int GIF_ImageIndex = 0;
  int GIF_XPos = 0;
  int GIF_YPos = 0;
  int GIF_DelayTime = 0;
  bool GIF_FlagTranspColor = false;
  TRGB GIF_TranspColor;
  bool GIF_Interlaced = false;
  int GIF_WinWidth = 0;
  int GIF_WinHeight = 0;
  TRGB GIF_Background;
  int GIF_Ratio = 0;
  TGIFLZWDecompFunc GIF_LZWDecompFunc = nullptr;
  TGIFLZWCompFunc GIF_LZWCompFunc = nullptr;
  TIOJPEGColorspace JPEG_ColorSpace = ioJPEG_YCbCr;
  int JPEG_Quality = 50;
  TIOJPEGDctMethod JPEG_DCTMethod = ioJPEG_ISLOW;
  bool JPEG_OptimalHuffman = false;
  int JPEG_Smooth = 0;
  bool JPEG_Progressive = false;
  TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
  int PCX_Version = 5;
  TIOPCXCompression PCX_Compression = ioPCX_RLE;
  TIOBMPVersion BMP_Version = ioBMP_BM3;
  TIOBMPCompression BMP_Compression = ioBMP_UNCOMPRESSED;
  int ICO_ImageIndex = 0;
  int CUR_ImageIndex = 0;
  int CUR_XHotSpot = 0;
  int CUR_YHotSpot = 0;
  bool PNG_Interlaced = false;
  TRGB PNG_Background;
  TIOPNGFilter PNG_Filter = ioPNG_FILTER_NONE;
  int PNG_Compression = 5;
  std::string FileName;
  // What the last read found, not part of the stored record: the file's
  // transparency and its orientation tag (EXIF in JPEG, tag 274 in TIFF;
  // 1 = rows as stored, 2..8 the usual flips and quarter turns).
  TIOAlpha Alpha = ioALPHA_NONE;
  int Orientation = 1;
  // When set, readers put transparent pixels onto FlattenColor: a PNG's
  // alpha (whatever background the file names), a GIF's transparent entry,
  // a 32-bit icon's alpha and the mask of other icons (not stored).
  bool FlattenTransparency = false;
  TRGB FlattenColor = TRGB{255, 255, 255};
  // The file's palette (owned; empty when absent) and its entry count.
  std::vector<TRGB> ColorMap;
  int ColorMapCount = 0;

 private:
  TIOParamsOwner* FOwner = nullptr;
};

}  // namespace vx
