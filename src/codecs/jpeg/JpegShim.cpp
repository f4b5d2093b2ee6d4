// setjmp wrappers around libjpeg calls. Each function keeps only trivially
// destructible locals and does nothing but the one protected call.
#include <vexora/codecs/jpeg/JpegShim.h>

#include <jerror.h>

namespace vx::jpegshim {

namespace {

// c->err must be the pointer InitErrorMgr returned; a plain jpeg_error_mgr has no jump, aborting
// or message behind it.
ErrorMgr* Mgr(j_common_ptr c) { return reinterpret_cast<ErrorMgr*>(c->err); }

// Lands in the setjmp of the wrapper that is running, so the library may only be entered through
// one. The flag and the text are stored first because nothing after the jump runs here.
void ErrorExit(j_common_ptr c) {
  ErrorMgr* m = Mgr(c);
  if (m->aborting) *m->aborting = true;
  (*c->err->format_message)(c, m->message);
  std::longjmp(m->jump, 1);
}

// Warnings are silent; the ones that mean lost picture data are remembered so
// the reader can report them after delivering what the file held.
void EmitMessage(j_common_ptr c, int level) {
  // Levels from 0 up are trace messages; a warning has a negative level.
  if (level >= 0) return;
  ErrorMgr* m = Mgr(c);
  m->pub.num_warnings++;
  switch (m->pub.msg_code) {
    // Other warnings are counted but leave dataLost as it is.
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
      m->dataLost = true;
      break;
    default:
      break;
  }
}

// Replaces the library's default, which prints to stderr.
void OutputMessage(j_common_ptr) {}

// dataLost and message are left alone; in this file InitErrorMgr is what clears them.
void ResetErrorMgr(j_common_ptr c) {
  c->err->msg_code = 0;
  c->err->num_warnings = 0;
}

}  // namespace

// jpeg_std_error fills in the whole set of handlers, so it must run before the four replacements.
// Store the result in cinfo->err before CreateDecompress or CreateCompress, whose guard reads it
// ahead of the library call.
jpeg_error_mgr* InitErrorMgr(ErrorMgr* err, bool* aborting) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.emit_message = EmitMessage;
  err->pub.output_message = OutputMessage;
  err->pub.reset_error_mgr = ResetErrorMgr;
  err->aborting = aborting;
  err->dataLost = false;
  err->message[0] = 0;
  return &err->pub;
}

// Call it only while a wrapper is active, since the jump needs that wrapper's live frame.
void Fail(j_common_ptr cinfo, int msgCode) {
  cinfo->err->msg_code = msgCode;
  (*cinfo->err->error_exit)(cinfo);
  // error_exit above never returns; keep the compiler sure of it.
  std::longjmp(Mgr(cinfo)->jump, 1);
}

// A macro and not a function: the frame that called setjmp must still be live when longjmp comes
// back to it.
#define VX_JPEG_GUARD(c)                                      \
  if (setjmp(Mgr(reinterpret_cast<j_common_ptr>(c))->jump)) { \
    return false;                                             \
  }

bool CreateDecompress(j_decompress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_create_decompress(cinfo);
  return true;
}

bool SaveMarkers(j_decompress_ptr cinfo, int code, unsigned limit) {
  VX_JPEG_GUARD(cinfo);
  jpeg_save_markers(cinfo, code, limit);
  return true;
}

// TRUE makes a stream with tables but no image a fatal error, hence false.
bool ReadHeader(j_decompress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

bool CalcOutputDimensions(j_decompress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

bool StartDecompress(j_decompress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_start_decompress(cinfo);
  return true;
}

// The count is zeroed ahead of the guard, so it reads 0 after a failure.
bool ReadScanlines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION maxLines, JDIMENSION* got) {
  *got = 0;
  VX_JPEG_GUARD(cinfo);
  *got = jpeg_read_scanlines(cinfo, rows, maxLines);
  return true;
}

// Stopping before the last scanline was read makes this fail.
bool FinishDecompress(j_decompress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_finish_decompress(cinfo);
  return true;
}

bool CreateCompress(j_compress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_create_compress(cinfo);
  return true;
}

// The order matters: jpeg_set_defaults needs the input colour space and resets the fields set
// below it, and jpeg_simple_progression builds its scans from the file colour space. TRUE in
// jpeg_set_quality keeps the quantization values within baseline's 8 bits.
bool SetupCompress(j_compress_ptr cinfo, const CompressSettings* s) {
  VX_JPEG_GUARD(cinfo);
  cinfo->image_width = s->width;
  cinfo->image_height = s->height;
  cinfo->input_components = s->components;
  cinfo->in_color_space = s->inColorSpace;
  jpeg_set_defaults(cinfo);
  jpeg_set_colorspace(cinfo, s->fileColorSpace);
  cinfo->density_unit = s->densityUnit;
  cinfo->X_density = s->xDensity;
  cinfo->Y_density = s->yDensity;
  cinfo->dct_method = s->dct;
  cinfo->optimize_coding = s->optimize ? TRUE : FALSE;
  cinfo->smoothing_factor = s->smoothing;
  jpeg_set_quality(cinfo, s->quality, TRUE);
  if (s->progressive) jpeg_simple_progression(cinfo);
  return true;
}

bool StartCompress(j_compress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  return true;
}

bool WriteScanlines(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count) {
  VX_JPEG_GUARD(cinfo);
  jpeg_write_scanlines(cinfo, rows, count);
  return true;
}

// Fails unless image_height lines were written before.
bool FinishCompress(j_compress_ptr cinfo) {
  VX_JPEG_GUARD(cinfo);
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace vx::jpegshim
