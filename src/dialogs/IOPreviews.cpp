/*
 * Runs a modal dialog that edits image file options on one page per format and shows the source
 * beside a preview of the result. The options live in a scratch copy, FWork: FillControls puts its
 * values into the active page, ReadControls brings edits back, ApplyAct encodes the picture with
 * them and updates sizes and result, and CopyToParams hands the active page's values to FParams
 * after OK. FFilled mutes the change handlers while code sets controls. The automatic page choice
 * reads FParams, so the params come before SetPreviewParams, and both before Execute.
 */
#include <vexora/dialogs/IOPreviews.h>

#include <algorithm>
#include <cstdlib>

#include <vexora/foundation/VxBuffers.h>
#include <vexora/foundation/VxHint.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/foundation/VxWords.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/ui/dialogs/ColorDialog.h>

namespace vx {

namespace {

// Reads the leading number of an edit's text. Text without one gives fallback, which is not
// clamped, so a half-typed or empty field keeps the old value; anything else is limited to lo..hi.
// With 0..100 and fallback 75, "150" gives 100, "12x" gives 12 and "" gives 75.
int ToInt(const std::string& s, int fallback, int lo, int hi) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str()) return fallback;
  return static_cast<int>(std::clamp<long>(v, lo, hi));
}

// TColor keeps red in the lowest byte, so r=255, g=128, b=0 becomes 0x0080FF. ToRGB takes the
// bytes out in the same order and ignores what lies above the third.
TColor ToColor(TRGB c) { return TColor(c.r | (c.g << 8) | (c.b << 16)); }
TRGB ToRGB(TColor c) {
  TRGB r;
  r.r = uint8_t(c & 0xFF);
  r.g = uint8_t((c >> 8) & 0xFF);
  r.b = uint8_t((c >> 16) & 0xFF);
  return r;
}

std::string Colon(TMsgLanguageWords w, TMsgLanguage l) { return vxmsg(w, l) + ":"; }

}  // namespace

// Turns a row of a page's Colors list into bits per sample and samples per pixel. The tables must
// stay in the order of the items the constructor adds. The index is clamped, so -1 from a list
// with no selection gives the first row. A GIF row is one less than its bits: row 3, "16", gives 4
// bits.
TVXDepth VXDepthOfEntry(TPreviewParam Page, int Entry) {
  switch (Page) {
    case ppTIFF: {
      static const TVXDepth t[] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {8, 3}};
      return t[std::clamp(Entry, 0, 4)];
    }
    case ppGIF:
      return {std::clamp(Entry, 0, 7) + 1, 1};
    case ppBMP: {
      static const TVXDepth t[] = {{1, 1}, {4, 1}, {8, 1}, {5, 3}, {8, 3}, {8, 3}};
      return t[std::clamp(Entry, 0, 5)];
    }
    case ppPCX: {
      static const TVXDepth t[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
      return t[std::clamp(Entry, 0, 3)];
    }
    case ppPNG: {
      static const TVXDepth t[] = {{1, 1}, {8, 1}, {8, 3}};
      return t[std::clamp(Entry, 0, 2)];
    }
    default:
      return {8, 3};
  }
}

// The reverse of VXDepthOfEntry, found by trying the rows in turn; the first match wins, so 8 bits
// by 3 samples on the BMP page gives row 4. A depth the page doesn't list falls to the last row: 4
// bits by 1 sample on the PNG page gives 2, "16M". A page without a table has n = 0 and gives -1,
// no selection.
int VXEntryOfDepth(TPreviewParam Page, int Bits, int Samples) {
  const int n = Page == ppTIFF ? 5 : Page == ppGIF ? 8 : Page == ppBMP ? 6 : Page == ppPCX ? 4 : Page == ppPNG ? 3 : 0;
  if (Page == ppTIFF && Samples == 4 && Bits == 8) return 4;  // CMYK is shown as 16M
  for (int i = 0; i < n; ++i) {
    TVXDepth d = VXDepthOfEntry(Page, i);
    if (d.Bits == Bits && d.Samples == Samples) return i;
  }
  return n - 1;
}

// The number of colours the palette picker may show: 2 to the power Bits, but no more than the
// map's count and its real storage. With Bits 4, a count of 10 and 256 stored colours the result
// is 10. From 31 bits on no shift is made, as a shift of 63 or more would overflow; a result of 0
// means there is no palette to pick from.
int VXPickerEntries(const TIOParamsVals& P, int Bits) {
  const int64_t wanted = Bits >= 31 ? INT64_MAX : int64_t(1) << std::max(0, Bits);
  const int64_t held = std::min<int64_t>(P.ColorMapCount, static_cast<int64_t>(P.ColorMap.size()));
  return static_cast<int>(std::max<int64_t>(0, std::min(wanted, held)));
}

// Builds the whole form in code. Control names matter beyond design: SetLanguage finds the caption
// labels by them. The items of each list stand in the order of the enum or depth table their index
// is converted to, so a row can't be moved or inserted on its own.
TfIOPreviews::TfIOPreviews(TComponent* AOwner) : TForm(AOwner) {
  SetName("fIOPreviews");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(522, 383);
  SetCaption("Paramters preview");
  auto place = [this](TControl* c, const char* name, int x, int y, int w, int h) {
    c->SetName(name);
    c->SetParent(this);
    c->SetBounds(x, y, w, h);
  };
  FSourceLabel = new TLabel(this);
  place(FSourceLabel, "SourceLabel", 6, 2, 120, 14);
  FSourceLabel->SetCaption("Source:");
  FResultLabel = new TLabel(this);
  place(FResultLabel, "ResultLabel", 227, 2, 120, 14);
  FResultLabel->SetCaption("Result:");
  FSource = new TVexora(this);
  place(FSource, "Vexora1", 6, 17, 191, 135);
  // Only the source view gets mouse zoom and scroll; its change event lets SourceChange move the
  // result view along with it.
  FSource->SetMouseInteract(MI(miZoom) | MI(miScroll));
  FSource->OnViewChange = TViewChangeEvent(this, &TfIOPreviews::SourceChange);
  FResult = new TVexora(this);
  place(FResult, "Vexora2", 227, 17, 191, 135);
  FBar = new TProgressBar(this);
  place(FBar, "ProgressBar1", 6, 156, 412, 10);
  FBar->SetRange(0, 100);
  FOK = new TButton(this);
  place(FOK, "OKButton", 432, 17, 82, 25);
  FOK->SetCaption("OK");
  FOK->SetDefault(true);
  FOK->SetModalResult(mrOk);
  FCancel = new TButton(this);
  place(FCancel, "CancelButton", 432, 48, 82, 25);
  FCancel->SetCaption("Cancel");
  FCancel->SetCancel(true);
  FCancel->SetModalResult(mrCancel);
  FPreview = new TButton(this);
  place(FPreview, "PreviewButton", 432, 90, 82, 25);
  FPreview->SetCaption("Preview");
  FPreview->OnClick = TNotifyEvent(this, &TfIOPreviews::PreviewClick);
  FLock = new TSpeedButton(this);
  place(FLock, "LockButton", 432, 121, 25, 25);
  FLock->SetCaption("L");
  // A group of its own together with AllowAllUp makes the button a toggle that stays down until
  // clicked again; the handlers read that state through Down.
  FLock->SetGroupIndex(1);
  FLock->SetAllowAllUp(true);
  FLock->SetHint("Lock preview");
  FLock->OnClick = TNotifyEvent(this, &TfIOPreviews::LockClick);

  FPages = new TPageControl(this);
  place(FPages, "PageControl1", 8, 172, 417, 208);
  FPages->OnChange = TNotifyEvent(this, &TfIOPreviews::PageChange);

  // FPage and FSizes are indexed by TPreviewParam, which lets ActiveKind and ApplyAct get from a
  // sheet to its format and labels.
  TTabSheet* j = FPage[ppJPEG] = AddPage("JpegPage", "JPEG");
  FJQuality = AddEdit(j, "JpegQuality", "Quality", 8, 8, 40);
  FJQuality->SetText("0");
  FJQualityBar = new TTrackBar(this);
  FJQualityBar->SetName("JpegQualityBar");
  FJQualityBar->SetParent(j);
  FJQualityBar->SetBounds(150, 4, 150, 28);
  FJQualityBar->SetRange(0, 100);
  FJQualityBar->OnChange = TNotifyEvent(this, &TfIOPreviews::Changed);
  // ReadControls casts the row straight to TIOJPEGDctMethod, and FillControls uses the enum value
  // as the row.
  FJDct = AddCombo(j, "JpegDct", "DCT Method", 8, 40, 90, {"ISLOW", "IFAST", "FLOAT"});
  FJSmooth = AddEdit(j, "JpegSmooth", "Smoothing factor", 8, 66, 40);
  FJPhotometric = AddCombo(j, "JpegPhotometric", "Photometric", 8, 92, 90, {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"});
  FJOptimal = AddCheck(j, "JpegOptimal", "&Optimal Huffman", 250, 40);
  FJProgressive = AddCheck(j, "JpegProgressive", "P&rogressive", 250, 66);
  FSizes[ppJPEG] = AddSizes(j);

  TTabSheet* t = FPage[ppTIFF] = AddPage("TiffPage", "TIFF");
  FTCompression = AddCombo(t, "TiffCompression", "Compression", 8, 8, 110,
                           {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX", "LZW", "OLDJPEG", "JPEG", "PACKBITS"});
  FTIndex = AddEdit(t, "TiffIndex", "Image index", 8, 34, 40);
  FTPhotometric = AddCombo(t, "TiffPhotometric", "Photometric", 8, 60, 110,
                           {"WHITEISZERO", "BLACKISZERO", "RGB", "RGBPALETTE", "TRANSPMASK", "CMYK", "YCBCR", "CIELAB"});
  // The rows match the TIFF table in VXDepthOfEntry; ReadControls also relies on row 0 being B/W
  // and row 4 being 16M.
  FTColors = AddCombo(t, "TiffColors", "Colors", 8, 86, 110, {"B/W", "16", "256", "65536", "16M"});
  FTXPos = AddEdit(t, "TiffXPos", "Horiz.position (inch)", 250, 8, 40);
  FTYPos = AddEdit(t, "TiffYPos", "Vert.position (inch)", 250, 30, 40);
  FTName = AddEdit(t, "TiffName", "Name", 250, 52, 60);
  FTDescription = AddEdit(t, "TiffDescription", "Description", 250, 74, 60);
  FTPageName = AddEdit(t, "TiffPageName", "Page name", 250, 96, 60);
  FTPageNumber = AddEdit(t, "TiffPageNumber", "Page number", 250, 118, 30);
  FTPagesCount = AddEdit(t, "TiffPagesCount", "of", 250, 140, 30);
  // Replaces the Changed handler that AddEdit has set: these fields are stored in FWork, but
  // typing in them doesn't start a new encode while the preview is locked.
  for (TEdit* e : {FTIndex, FTXPos, FTYPos, FTName, FTDescription, FTPageName, FTPageNumber, FTPagesCount})
    e->OnChange = TNotifyEvent(this, &TfIOPreviews::Stored);
  FSizes[ppTIFF] = AddSizes(t);

  TTabSheet* g = FPage[ppGIF] = AddPage("GifPage", "GIF");
  FGIndex = AddEdit(g, "GifIndex", "Image index", 8, 8, 40);
  FGColors = AddCombo(g, "GifColors", "Colors", 8, 34, 80, {"B/W", "4", "8", "16", "32", "64", "128", "256"});
  FGTransparent = AddCheck(g, "GifTransparent", "&Transparent:", 8, 60);
  FGTranspColor = AddColor(g, "GifTranspColor", "Transparent color", 160, 60);
  FGInterlaced = AddCheck(g, "GifInterlaced", "I&nterlaced:", 8, 86);
  FGBackground = AddColor(g, "GifBackground", "Background", 160, 86);
  FGDelay = AddEdit(g, "GifDelay", "Delay time (1/100 s)", 250, 8, 40);
  FGXPos = AddEdit(g, "GifXPos", "Horiz.position", 250, 34, 40);
  FGYPos = AddEdit(g, "GifYPos", "Vert.position", 250, 60, 40);
  for (TEdit* e : {FGIndex, FGDelay, FGXPos, FGYPos}) e->OnChange = TNotifyEvent(this, &TfIOPreviews::Stored);
  FSizes[ppGIF] = AddSizes(g);

  TTabSheet* b = FPage[ppBMP] = AddPage("BmpPage", "BMP");
  FBCompression = AddCombo(b, "BmpCompression", "Compression", 8, 8, 110, {"UNCOMPRESSED", "RLE"});
  FBColors = AddCombo(b, "BmpColors", "Colors", 8, 34, 110, {"B/W", "16", "256", "65536", "16M", "16M (32bit)"});
  FSizes[ppBMP] = AddSizes(b);

  TTabSheet* x = FPage[ppPCX] = AddPage("PcxPage", "PCX");
  FXCompression = AddCombo(x, "PcxCompression", "Compression", 8, 8, 110, {"UNCOMPRESSED", "RLE"});
  FXColors = AddCombo(x, "PcxColors", "Colors", 8, 34, 110, {"B/W", "16", "256", "16M"});
  FSizes[ppPCX] = AddSizes(x);

  TTabSheet* n = FPage[ppPNG] = AddPage("PngPage", "PNG");
  FPColors = AddCombo(n, "PngColors", "Colors", 8, 8, 80, {"B/W", "256", "16M"});
  FPBackground = AddColor(n, "PngBackground", "Background", 160, 8);
  FPFilter = AddCombo(n, "PngFilter", "Filter", 250, 8, 80, {"NONE", "SUB", "PAETH"});
  FPInterlaced = AddCheck(n, "PngInterlaced", "I&nterlaced:", 250, 34);
  // The row is the compression level itself, from 0 for NONE to 9 for MAX, which is why
  // FillControls clamps the value to 0..9.
  FPCompression = AddCombo(n, "PngCompression", "Compression", 250, 60, 80,
                           {"NONE", "1", "2", "3", "4", "5", "6", "7", "8", "MAX"});
  FSizes[ppPNG] = AddSizes(n);

  FIO = new TVexoraIO(this);
  FIO->SetStreamHeaders(false);
  FIO->OnProgress = TProgressEvent(this, &TfIOPreviews::Progress);
  FProc = new TVexoraProc(this);
  FProc->SetAutoUndo(false);
}

TfIOPreviews::~TfIOPreviews() = default;

TTabSheet* TfIOPreviews::AddPage(const char* Name, const char* Caption) {
  auto* p = new TTabSheet(this);
  p->SetName(Name);
  p->SetPageControl(FPages);
  p->SetCaption(Caption);
  return p;
}

// The label's name is the control's name plus "Label", the key SetLanguage searches for. It is 100
// wide and the control starts at X + 104, which leaves a gap of 4; Y + 3 roughly centres its 14
// pixels on the control's 21.
static TLabel* CaptionLabel(TfIOPreviews* F, TTabSheet* P, const char* Name, const char* Caption, int X, int Y) {
  auto* l = new TLabel(F);
  l->SetName(std::string(Name) + "Label");
  l->SetParent(P);
  l->SetBounds(X, Y + 3, 100, 14);
  l->SetCaption(Caption);
  return l;
}

// The first row is selected before OnChange is connected, so building the list can't call Changed
// on a form that is only half made.
TComboBox* TfIOPreviews::AddCombo(TTabSheet* P, const char* Name, const char* Caption, int X, int Y, int W,
                                  std::initializer_list<const char*> Items) {
  CaptionLabel(this, P, Name, Caption, X, Y);
  auto* c = new TComboBox(this);
  c->SetName(Name);
  c->SetParent(P);
  c->SetBounds(X + 104, Y, W, 21);
  c->SetStyle(csDropDownList);
  for (const char* i : Items) c->Items().Add(i);
  c->SetItemIndex(0);
  c->OnChange = TNotifyEvent(this, &TfIOPreviews::Changed);
  return c;
}

TCheckBox* TfIOPreviews::AddCheck(TTabSheet* P, const char* Name, const char* Caption, int X, int Y) {
  auto* c = new TCheckBox(this);
  c->SetName(Name);
  c->SetParent(P);
  c->SetBounds(X, Y, 140, 20);
  c->SetCaption(Caption);
  c->OnClick = TNotifyEvent(this, &TfIOPreviews::Changed);
  return c;
}

// Connects Changed by default; the constructor puts Stored in its place for the fields that should
// not start a preview.
TEdit* TfIOPreviews::AddEdit(TTabSheet* P, const char* Name, const char* Caption, int X, int Y, int W) {
  CaptionLabel(this, P, Name, Caption, X, Y);
  auto* e = new TEdit(this);
  e->SetName(Name);
  e->SetParent(P);
  e->SetBounds(X + 104, Y, W, 21);
  e->OnChange = TNotifyEvent(this, &TfIOPreviews::Changed);
  return e;
}

// A colour swatch: the panel's fill shows the value, and a click opens the choice in ColorClick.
TPanel* TfIOPreviews::AddColor(TTabSheet* P, const char* Name, const char*, int X, int Y) {
  auto* c = new TPanel(this);
  c->SetName(Name);
  c->SetParent(P);
  c->SetBounds(X, Y, 30, 20);
  c->SetShowCaption(false);
  c->OnClick = TNotifyEvent(this, &TfIOPreviews::ColorClick);
  return c;
}

// Makes the two size labels at the bottom of a page, named after the sheet, such as
// "JpegPageOrigSize", so the sheet must have its name already. ApplyAct fills them in.
TfIOPreviews::Sizes TfIOPreviews::AddSizes(TTabSheet* P) {
  Sizes s;
  s.Orig = new TLabel(this);
  s.Orig->SetName(P->Name() + "OrigSize");
  s.Orig->SetParent(P);
  s.Orig->SetBounds(8, 150, 190, 14);
  s.Comp = new TLabel(this);
  s.Comp->SetName(P->Name() + "CompSize");
  s.Comp->SetParent(P);
  s.Comp->SetBounds(8, 166, 190, 14);
  return s;
}

// Gives null for ppALL and ppAUTO, which are choices of pages and have no sheet of their own.
TTabSheet* TfIOPreviews::Page(TPreviewParam P) const { return P >= ppJPEG && P <= ppPNG ? FPage[P] : nullptr; }

// A null Source empties the view. FIO is attached afterwards, so that it works on the bitmap the
// view holds after the change.
void TfIOPreviews::SetSource(TBitmap* Source) {
  if (Source) FSource->Assign(Source);
  else FSource->Blank();
  FIO->SetAttachedBitmap(FSource->GetFBitmap());
}

// Pages is a bit set with one bit per TPreviewParam. With ppAUTO, the page for FParams' file type
// is added: for ioGIF the set becomes ppAUTO and ppGIF. The result is false when ppAUTO stands
// alone at the end, that is, when the file type has no page and no other was asked for. FParams
// therefore has to be set first.
bool TfIOPreviews::SetPreviewParams(TPreviewParams Pages) {
  FPagesSet = Pages;
  if (Pages & (1u << ppAUTO)) {
    const int ft = FParams ? FParams->FileType : 0;
    const int page = ft == ioTIFF ? ppTIFF : ft == ioGIF ? ppGIF : ft == ioJPEG ? ppJPEG : ft == ioPCX ? ppPCX
                   : ft == ioBMP  ? ppBMP : ft == ioPNG ? ppPNG : -1;
    if (page >= 0) FPagesSet |= TPreviewParams(1u << page);
  }
  return FPagesSet != TPreviewParams(1u << ppAUTO);
}

void TfIOPreviews::SetLanguage(TMsgLanguage L) {
  FLanguage = L;
  SetCaption(vxmsg(VXMSG_PARAMETERSPREVIEW, L));
  FSourceLabel->SetCaption(Colon(VXMSG_SOURCE, L));
  FResultLabel->SetCaption(Colon(VXMSG_RESULT, L));
  FOK->SetCaption(vxmsg(VXMSG_OK, L));
  FCancel->SetCaption(vxmsg(VXMSG_CANCEL, L));
  FPreview->SetCaption(vxmsg(VXMSG_PREVIEW, L));
  FLock->SetHint(vxmsg(VXMSG_LOCKPREVIEW, L));
  // The form keeps no pointers to the caption labels, so they are looked up among its components
  // by name. A name that matches no label changes nothing, without an error; renaming a control in
  // the constructor means changing it here too.
  auto label = [this](const char* name, TMsgLanguageWords w, bool colon = true) {
    const std::string want = std::string(name) + "Label";
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* l = dynamic_cast<TLabel*>(Components(i)); l && l->Name() == want)
        l->SetCaption(colon ? Colon(w, FLanguage) : vxmsg(w, FLanguage));
  };
  label("JpegQuality", VXMSG_QUALITY);
  label("JpegDct", VXMSG_DCTMETHOD);
  label("JpegSmooth", VXMSG_SMOOTHINGFACTOR);
  label("JpegPhotometric", VXMSG_PHOTOMETRIC);
  FJOptimal->SetCaption(vxmsg(VXMSG_OPTIMALHUFFMAN, L));
  FJProgressive->SetCaption(vxmsg(VXMSG_PROGRESSIVE, L));
  for (const char* c : {"TiffCompression", "BmpCompression", "PcxCompression", "PngCompression"})
    label(c, VXMSG_COMPRESSION);
  for (const char* c : {"TiffColors", "GifColors", "BmpColors", "PcxColors", "PngColors"}) label(c, VXMSG_COLORS);
  label("TiffIndex", VXMSG_IMAGEINDEX);
  label("GifIndex", VXMSG_IMAGEINDEX);
  label("TiffPhotometric", VXMSG_PHOTOMETRIC);
  label("TiffXPos", VXMSG_HORIZPOSITIONINCH);
  label("TiffYPos", VXMSG_VERTPOSITIONINCH);
  label("TiffName", VXMSG_NAME);
  label("TiffDescription", VXMSG_DESCRIPTION);
  label("TiffPageName", VXMSG_PAGENAME);
  label("TiffPageNumber", VXMSG_PAGENUMBER);
  // This one stands between the page number and the page count, so it takes no colon.
  label("TiffPagesCount", VXMSG_OF, false);
  label("GifDelay", VXMSG_DELAYTIME);
  label("GifXPos", VXMSG_HORIZPOSITION);
  label("GifYPos", VXMSG_VERTPOSITION);
  label("PngFilter", VXMSG_FILTER);
  FGTransparent->SetCaption(Colon(VXMSG_TRANSPARENT, L));
  FGInterlaced->SetCaption(Colon(VXMSG_INTERLACED, L));
  FPInterlaced->SetCaption(Colon(VXMSG_INTERLACED, L));
}

// The format of the page on top, or ppALL when none of the six sheets is active. Callers recognise
// that case by comparing with ppJPEG, the first kind that has a sheet.
TPreviewParam TfIOPreviews::ActiveKind() const {
  for (int p = ppJPEG; p <= ppPNG; ++p)
    if (FPages->ActivePage() == FPage[p]) return static_cast<TPreviewParam>(p);
  return ppALL;
}

// Prepares the form for showing. The order counts: the active page is chosen before FillControls,
// which fills just that page, and FWork is loaded before both the filling and the first preview,
// which runs whatever the state of the lock.
void TfIOPreviews::Activate() {
  FLock->SetDown(FLockDefault);
  // With the lock down each change previews by itself, so the button has nothing to do.
  FPreview->SetEnabled(!FLock->Down());
  TTabSheet* first = nullptr;
  for (int p = ppJPEG; p <= ppPNG; ++p) {
    const bool shown = (FPagesSet & (1u << ppALL)) || (FPagesSet & (1u << p));
    FPage[p]->SetTabVisible(shown);
    if (shown && !first) first = FPage[p];
  }
  if (first) FPages->SetActivePage(first);
  if (FParams) FWork.Assign(*FParams);
  FillControls();
  FSource->Fit();
  ApplyAct();
}

void TfIOPreviews::ShowColor(TPanel* P, TRGB c) { P->SetColor(ToColor(c)); }

// Shows FWork's values on the active page alone. FFilled stays false until the end, so that change
// events raised by the setters don't make ReadControls copy a half-filled page back over FWork.
void TfIOPreviews::FillControls() {
  FFilled = false;
  const TIOParamsVals& w = FWork;
  switch (ActiveKind()) {
    case ppJPEG:
      FJQuality->SetText(std::to_string(w.JPEG_Quality));
      FJQualityBar->SetPosition(w.JPEG_Quality);
      FJDct->SetItemIndex(w.JPEG_DCTMethod);
      FJSmooth->SetText(std::to_string(w.JPEG_Smooth));
      FJPhotometric->SetItemIndex(w.JPEG_ColorSpace);
      FJOptimal->SetChecked(w.JPEG_OptimalHuffman);
      FJProgressive->SetChecked(w.JPEG_Progressive);
      break;
    case ppTIFF:
      FTCompression->SetItemIndex(w.TIFF_Compression);
      FTIndex->SetText(std::to_string(w.TIFF_ImageIndex));
      FTPhotometric->SetItemIndex(w.TIFF_PhotometInterpret);
      FTColors->SetItemIndex(VXEntryOfDepth(ppTIFF, w.BitsPerSample, w.SamplesPerPixel));
      FTXPos->SetText(std::to_string(w.TIFF_XPos));
      FTYPos->SetText(std::to_string(w.TIFF_YPos));
      FTName->SetText(w.TIFF_DocName);
      FTDescription->SetText(w.TIFF_ImageDescription);
      FTPageName->SetText(w.TIFF_PageName);
      FTPageNumber->SetText(std::to_string(w.TIFF_PageNumber));
      FTPagesCount->SetText(std::to_string(w.TIFF_PagesCount));
      break;
    case ppGIF:
      FGIndex->SetText(std::to_string(w.GIF_ImageIndex));
      // GIF has one sample per pixel and at most 8 bits, so deeper params are fitted first: 8 bits
      // by 3 samples, or 16 bits, both select row 7, "256".
      FGColors->SetItemIndex(VXEntryOfDepth(ppGIF, std::clamp(w.BitsPerSample, 1, 8), 1));
      FGTransparent->SetChecked(w.GIF_FlagTranspColor);
      ShowColor(FGTranspColor, w.GIF_TranspColor);
      FGInterlaced->SetChecked(w.GIF_Interlaced);
      ShowColor(FGBackground, w.GIF_Background);
      FGDelay->SetText(std::to_string(w.GIF_DelayTime));
      FGXPos->SetText(std::to_string(w.GIF_XPos));
      FGYPos->SetText(std::to_string(w.GIF_YPos));
      break;
    case ppBMP:
      FBCompression->SetItemIndex(w.BMP_Compression);
      FBColors->SetItemIndex(VXEntryOfDepth(ppBMP, w.BitsPerSample, w.SamplesPerPixel));
      break;
    case ppPCX:
      FXCompression->SetItemIndex(w.PCX_Compression);
      FXColors->SetItemIndex(VXEntryOfDepth(ppPCX, w.BitsPerSample, w.SamplesPerPixel));
      break;
    case ppPNG:
      FPColors->SetItemIndex(VXEntryOfDepth(ppPNG, w.BitsPerSample, w.SamplesPerPixel));
      ShowColor(FPBackground, w.PNG_Background);
      FPFilter->SetItemIndex(w.PNG_Filter);
      FPInterlaced->SetChecked(w.PNG_Interlaced);
      FPCompression->SetItemIndex(std::clamp(w.PNG_Compression, 0, 9));
      break;
    default:
      break;
  }
  FFilled = true;
}

// Copies the active page into FWork. Unreadable numbers keep the value FWork already has, and
// max(0, ...) turns -1, no row selected, into the first enum value. Swatch colours are not read
// here, because ColorClick stores them in FWork directly.
void TfIOPreviews::ReadControls() {
  TIOParamsVals& w = FWork;
  auto depth = [&w](TPreviewParam p, TComboBox* c) {
    TVXDepth d = VXDepthOfEntry(p, c->ItemIndex());
    w.BitsPerSample = d.Bits;
    w.SamplesPerPixel = d.Samples;
  };
  switch (ActiveKind()) {
    case ppJPEG:
      w.JPEG_Quality = ToInt(FJQuality->Text(), w.JPEG_Quality, 0, 100);
      w.JPEG_DCTMethod = static_cast<TIOJPEGDctMethod>(std::max(0, FJDct->ItemIndex()));
      w.JPEG_Smooth = ToInt(FJSmooth->Text(), w.JPEG_Smooth, 0, 100);
      w.JPEG_ColorSpace = static_cast<TIOJPEGColorspace>(std::max(0, FJPhotometric->ItemIndex()));
      w.JPEG_OptimalHuffman = FJOptimal->Checked();
      w.JPEG_Progressive = FJProgressive->Checked();
      break;
    case ppTIFF: {
      w.TIFF_Compression = static_cast<TIOTIFFCompression>(std::max(0, FTCompression->ItemIndex()));
      w.TIFF_ImageIndex = ToInt(FTIndex->Text(), w.TIFF_ImageIndex, 0, 1000);
      w.TIFF_PhotometInterpret = static_cast<TIOTIFFPhotometInterpret>(std::max(0, FTPhotometric->ItemIndex()));
      const auto ph = w.TIFF_PhotometInterpret;
      // These photometrics are offered in full colour only, so the list is set to 16M and locked.
      if (ph == ioTIFF_CMYK || ph == ioTIFF_YCBCR || ph == ioTIFF_CIELAB) {
        FTColors->SetItemIndex(4);
        FTColors->SetEnabled(false);
      } else if (ph == ioTIFF_WHITEISZERO || ph == ioTIFF_BLACKISZERO) {
        // The two bilevel photometrics go with B/W alone, row 0, which is 1 bit by 1 sample.
        FTColors->SetItemIndex(0);
        FTColors->SetEnabled(false);
      } else {
        // The remaining photometrics leave the depth to the user, except that B/W is moved on to
        // 16M.
        FTColors->SetEnabled(true);
        if (FTColors->ItemIndex() == 0) FTColors->SetItemIndex(4);
      }
      depth(ppTIFF, FTColors);
      // Has to follow depth, which has just stored 3 samples for row 4. CMYK needs four, and
      // VXEntryOfDepth maps 8 bits by 4 samples back to the same row.
      if (ph == ioTIFF_CMYK) w.SamplesPerPixel = 4;
      w.TIFF_XPos = ToInt(FTXPos->Text(), w.TIFF_XPos, 0, 1 << 20);
      w.TIFF_YPos = ToInt(FTYPos->Text(), w.TIFF_YPos, 0, 1 << 20);
      w.TIFF_DocName = FTName->Text();
      w.TIFF_ImageDescription = FTDescription->Text();
      w.TIFF_PageName = FTPageName->Text();
      w.TIFF_PageNumber = ToInt(FTPageNumber->Text(), w.TIFF_PageNumber, 0, 65535);
      w.TIFF_PagesCount = ToInt(FTPagesCount->Text(), w.TIFF_PagesCount, 0, 65535);
      break;
    }
    case ppGIF:
      w.GIF_ImageIndex = ToInt(FGIndex->Text(), w.GIF_ImageIndex, 0, 1000);
      depth(ppGIF, FGColors);
      w.GIF_FlagTranspColor = FGTransparent->Checked();
      w.GIF_Interlaced = FGInterlaced->Checked();
      w.GIF_DelayTime = ToInt(FGDelay->Text(), w.GIF_DelayTime, 0, 65535);
      w.GIF_XPos = ToInt(FGXPos->Text(), w.GIF_XPos, 0, 65535);
      w.GIF_YPos = ToInt(FGYPos->Text(), w.GIF_YPos, 0, 65535);
      break;
    case ppBMP:
      w.BMP_Compression = static_cast<TIOBMPCompression>(std::max(0, FBCompression->ItemIndex()));
      depth(ppBMP, FBColors);
      break;
    case ppPCX:
      w.PCX_Compression = static_cast<TIOPCXCompression>(std::max(0, FXCompression->ItemIndex()));
      depth(ppPCX, FXColors);
      break;
    case ppPNG:
      depth(ppPNG, FPColors);
      w.PNG_Filter = static_cast<TIOPNGFilter>(std::max(0, FPFilter->ItemIndex()));
      w.PNG_Interlaced = FPInterlaced->Checked();
      w.PNG_Compression = std::max(0, FPCompression->ItemIndex());
      break;
    default:
      break;
  }
}

// Handles the controls that affect the preview. The quality field and its slider mirror each
// other; FFilled is cleared around each copy so that the event from the other control doesn't come
// back here. Typing 150 moves the slider to 100, and an emptied field leaves it where it was.
// FWork is updated even when the lock is up, so a later click on Preview finds the current values.
void TfIOPreviews::Changed(TObject* Sender) {
  if (!FFilled) return;
  if (Sender == FJQualityBar) {
    FFilled = false;
    FJQuality->SetText(std::to_string(FJQualityBar->Position()));
    FFilled = true;
  } else if (Sender == FJQuality) {
    FFilled = false;
    FJQualityBar->SetPosition(ToInt(FJQuality->Text(), FJQualityBar->Position(), 0, 100));
    FFilled = true;
  }
  ReadControls();
  if (FLock->Down()) ApplyAct();
}

void TfIOPreviews::Stored(TObject*) {
  if (FFilled) ReadControls();
}

// Starts the new page from the caller's params again, so edits made on the page just left are
// dropped when FParams is set. The preview runs even with the lock up, since the result on show
// belongs to another format.
void TfIOPreviews::PageChange(TObject*) {
  if (FParams) FWork.Assign(*FParams);
  FillControls();
  ApplyAct();
}

void TfIOPreviews::PreviewClick(TObject*) { ApplyAct(); }

// Pressing the lock previews at once, to catch up with changes made while it was up.
void TfIOPreviews::LockClick(TObject*) {
  FPreview->SetEnabled(!FLock->Down());
  if (FLock->Down()) ApplyAct();
}

// Lets the user choose a swatch's colour and writes it straight into FWork. With a palette the
// choice is limited to its entries. Without one, PNG falls back to the free colour dialog, while a
// click on a GIF swatch does nothing. Cancelling either dialog leaves the colour as it was.
void TfIOPreviews::ColorClick(TObject* Sender) {
  TRGB* target = Sender == FGTranspColor ? &FWork.GIF_TranspColor
                 : Sender == FGBackground ? &FWork.GIF_Background
                 : Sender == FPBackground ? &FWork.PNG_Background : nullptr;
  if (!target) return;
  const bool png = Sender == FPBackground;
  // PNG counts the bits of a whole pixel, by way of its number of colours; the GIF page has one
  // sample, so its bits per sample will do.
  const int bits = png ? algo::NColToBitsPixel(algo::GetNumCol(FWork.BitsPerSample, FWork.SamplesPerPixel)) : FWork.BitsPerSample;
  const int entries = VXPickerEntries(FWork, bits);
  // A PNG deeper than 8 bits per pixel has no palette to choose from, even if a colour map is
  // still held: 8 bits by 3 samples is 24 and goes to the colour dialog.
  if (entries > 0 && (!png || FWork.BitsPerSample * FWork.SamplesPerPixel <= 8)) {
    TVexoraPaletteDialog pick(this);
    pick.SetPalette(FWork.ColorMap.data(), entries);
    if (!pick.Execute()) return;
    *target = ToRGB(pick.SelectedColor());
  } else if (png) {
    TColorDialog cd(this);
    cd.SetColor(ToColor(*target));
    if (!cd.Execute()) return;
    *target = ToRGB(cd.Color());
  } else {
    return;
  }
  ShowColor(static_cast<TPanel*>(Sender), *target);
  if (FLock->Down()) ApplyAct();
}

// Maps the progress of one step onto the whole bar. A JPEG preview has two steps with FDivisor 2:
// at 80 percent the encode, with FBase 0, shows 40 and the decode, with FBase 50, shows 90. Other
// formats use the full range for their single step.
void TfIOPreviews::Progress(TObject*, int Per) { FBar->SetPosition(std::clamp(Per / FDivisor + FBase, 0, 100)); }

// Returns the label's text as ApplyAct last set it, or an empty string when no page is active; the
// check also keeps the index within the formats that have labels.
std::string TfIOPreviews::CompressedText() const {
  const TPreviewParam k = ActiveKind();
  return k >= ppJPEG ? FSizes[k].Comp->Caption() : std::string();
}
std::string TfIOPreviews::UncompressedText() const {
  const TPreviewParam k = ActiveKind();
  return k >= ppJPEG ? FSizes[k].Orig->Caption() : std::string();
}

// Encodes the source with FWork, shows both sizes and rebuilds the result view. It doesn't read
// the controls, so FWork must be current, which Changed, Stored and FillControls see to. JPEG is
// really encoded and decoded to show its losses; for the other formats the result is the source
// with its colours reduced.
void TfIOPreviews::ApplyAct() {
  const TPreviewParam k = ActiveKind();
  if (k < ppJPEG) return;
  TBitmap* src = FSource->GetFBitmap();
  FIO->SetAttachedBitmap(src);
  FIO->IOParams().Assign(FWork);
  FBase = 0;
  // The uncompressed size counts 1 bit per pixel for pf1bit and 24 for every other format.
  const int bits = src->PixelFormat() == pf1bit ? 1 : 24;
  FSizes[k].Orig->SetCaption(std::to_string(algo::BitmapRowLen64(src->Width(), bits) * src->Height()) + " bytes");
  if (k == ppJPEG) {
    FDivisor = 2;
    // The size needs the whole picture: once per change of the values. The
    // result needs only what the source view shows; scrolling later encodes
    // the newly shown parts alone.
    TMemoryStream mem;
    FIO->SaveToStreamJpeg(&mem);
    FSizes[k].Comp->SetCaption(std::to_string(mem.Size()) + " bytes");
    // Keeps the values this preview was made with. Parts encoded on later scrolling use them, so
    // they match the rest of the result even if FWork has been edited since with the lock up.
    FJpegVals.Assign(FWork);
    FBase = 50;
    // As an example of the choice below, a source of 1000 by 800 has 800000 pixels; a shown part
    // of 640 by 640 counts double as 819200, so the whole picture is decoded. The products are
    // 64-bit because large pictures would overflow an int.
    const TRect all{0, 0, src->Width(), src->Height()};
    const TRect vis = JpegVisibleRect();
    // Showing most of the picture, decoding the whole encode costs less than
    // encoding the shown part again.
    if (int64_t(vis.Width()) * vis.Height() * 2 >= int64_t(all.Width()) * all.Height()) {
      // The encode left the position at the end of the data, so the stream is rewound before it is
      // read.
      mem.SetPosition(0);
      FResult->IO()->OnProgress = TProgressEvent(this, &TfIOPreviews::Progress);
      FResult->LoadFromStreamJpeg(&mem);
      FJpegDone = all;
    } else {
      TBitmap* res = FResult->GetFBitmap();
      // JpegPart draws into the result in place, which needs a bitmap of the source's size and
      // format.
      if (res->Width() != src->Width() || res->Height() != src->Height() || res->PixelFormat() != src->PixelFormat())
        FResult->Assign(FSource);
      // Cleared first, because JpegPart returns early for an empty rectangle; FJpegDone then stays
      // empty and SourceChange encodes nothing.
      FJpegDone = TRect{};
      JpegPart(vis);
    }
  } else {
    FDivisor = 1;
    // Indexed by TPreviewParam, so the order must follow that enum. The two leading zeros stand
    // for the kinds without a page, which have returned above.
    static const int types[] = {0, 0, ioJPEG, ioTIFF, ioGIF, ioBMP, ioPCX, ioPNG};
    // Only the number of bytes written is of interest here, so the encoded data isn't read back.
    TNulStream nul;
    FIO->SaveToStream(&nul, types[k]);
    FSizes[k].Comp->SetCaption(std::to_string(nul.Size()) + " bytes");
    FResult->Assign(FSource);
    const auto ph = FWork.TIFF_PhotometInterpret;
    // TIFF in these colour spaces stays in full colour, so no palette is made for it.
    const bool reduce = !(k == ppTIFF && (ph == ioTIFF_CMYK || ph == ioTIFF_YCBCR || ph == ioTIFF_CIELAB));
    const int64_t n = algo::GetNumCol(FWork.BitsPerSample, FWork.SamplesPerPixel);
    FProc->SetAttachedBitmap(FResult->GetFBitmap());
    // A depth of 256 colours or fewer gets a palette computed from the picture itself, provided
    // the bitmap is 24-bit; a pf1bit source is shown as it is. FWork keeps that palette, which is
    // what ColorClick offers for choosing.
    if (reduce && n <= 256 && FResult->GetFBitmap()->PixelFormat() == pf24bit) {
      std::vector<TRGB> pal(static_cast<size_t>(n));
      FProc->CalcImagePalette(pal.data(), static_cast<int>(n));
      FProc->ConvertToPalette(static_cast<int>(n), pal.data());
      FWork.SetColorMap(pal.data(), static_cast<int>(n));
    } else if (n > 256) {
      // Full colour has no palette; dropping the old one keeps ColorClick from offering colours of
      // an earlier depth.
      FWork.FreeColorMap();
    }
    FProc->SetAttachedBitmap(nullptr);
    // The conversion changed the bitmap behind the view's back, so the view is told to refresh.
    FResult->Update();
  }
  FBar->SetPosition(0);
  FollowSource();
}

// Called when the source view scrolls or zooms. After a partial JPEG preview, a newly shown area
// has to be encoded as well: with 0..320 done across and 16..336 now visible, the overlap ends at
// 320, differs from the visible part, and JpegPart runs. After a full decode FJpegDone covers the
// picture and nothing more is encoded.
void TfIOPreviews::SourceChange(TObject*, int) {
  FollowSource();
  if (ActiveKind() != ppJPEG || FJpegDone.IsEmpty()) return;
  const TRect vis = JpegVisibleRect();
  if (IntersectRect(vis, FJpegDone) != vis) JpegPart(vis);
}

// The part of the source on show, in bitmap pixels, widened to multiples of 16 and cut at the
// picture's edge. JPEG codes blocks of 8 by 8, or units of up to 16 by 16 with the usual halved
// chroma, so on this grid the blocks of a part fall where those of the whole picture would. In a
// picture 155 wide, 37..150 becomes 32..155: 37 goes down to 32, and 150 goes up to 160, then back
// to the edge.
TRect TfIOPreviews::JpegVisibleRect() const {
  TBitmap* src = FSource->GetFBitmap();
  const int w = src->Width(), h = src->Height();
  auto down = [](int v) { return v / 16 * 16; };
  auto up = [](int v, int lim) { return std::min(lim, (v + 15) / 16 * 16); };
  const int x1 = std::clamp(FSource->XScr2Bmp(0), 0, w), y1 = std::clamp(FSource->YScr2Bmp(0), 0, h);
  // One is added because the right and bottom edges are exclusive.
  const int x2 = std::clamp(FSource->XScr2Bmp(FSource->ClientWidth()) + 1, 0, w);
  const int y2 = std::clamp(FSource->YScr2Bmp(FSource->ClientHeight()) + 1, 0, h);
  return TRect{down(x1), down(y1), up(x2, w), up(y2, h)};
}

// Encodes and decodes R alone and draws it at its place in the result. FIO is borrowed for this:
// its bitmap and params are put back afterwards, as part is a local that ends with this method and
// the params must again be those of FWork.
void TfIOPreviews::JpegPart(const TRect& R) {
  TBitmap* src = FSource->GetFBitmap();
  if (R.IsEmpty()) return;
  TBitmap part, back;
  algo::CopyBitmapRect(src, &part, R);
  TMemoryStream mem;
  FIO->SetAttachedBitmap(&part);
  FIO->IOParams().Assign(FJpegVals);
  FIO->SaveToStreamJpeg(&mem);
  mem.SetPosition(0);
  FIO->SetAttachedBitmap(src);
  // Decoded as the result view decodes the whole picture.
  TVexoraIO dec;
  dec.IOParams().Assign(FResult->IO()->IOParams());
  dec.SetAttachedBitmap(&back);
  dec.LoadFromStreamJpeg(&mem);
  FIO->IOParams().Assign(FWork);
  TBitmap* res = FResult->GetFBitmap();
  // Brings the decoded part to the result's pixel format before it is drawn there.
  if (res->PixelFormat() != back.PixelFormat()) back.SetPixelFormat(res->PixelFormat());
  TCanvas c(res);
  c.Draw(R.Left, R.Top, &back);
  // Holds the latest part only, not the sum of all parts, so scrolling back to an earlier area
  // encodes it again.
  FJpegDone = R;
  FResult->Update();
}

// Gives the result the source's zoom and position. The zoom goes first, so that the offsets are
// applied at the scale they were taken from; an equal zoom is not set again.
void TfIOPreviews::FollowSource() {
  if (FResult->Zoom() != FSource->Zoom()) FResult->SetZoom(FSource->Zoom());
  FResult->SetViewXY(FSource->ViewX(), FSource->ViewY());
}

// Writes the active page's values to the caller's params and leaves the fields of other formats
// alone. ReadControls runs first to pick up the final state of the controls. The palette made for
// the preview is not handed over, and without FParams nothing happens.
void TfIOPreviews::CopyToParams() {
  if (!FParams) return;
  ReadControls();
  TIOParamsVals& r = *FParams;
  const TIOParamsVals& w = FWork;
  switch (ActiveKind()) {
    case ppJPEG:
      r.JPEG_Quality = w.JPEG_Quality;
      r.JPEG_ColorSpace = w.JPEG_ColorSpace;
      r.JPEG_DCTMethod = w.JPEG_DCTMethod;
      r.JPEG_OptimalHuffman = w.JPEG_OptimalHuffman;
      r.JPEG_Smooth = w.JPEG_Smooth;
      r.JPEG_Progressive = w.JPEG_Progressive;
      break;
    case ppTIFF:
      r.TIFF_Compression = w.TIFF_Compression;
      r.TIFF_ImageIndex = w.TIFF_ImageIndex;
      r.TIFF_PhotometInterpret = w.TIFF_PhotometInterpret;
      r.TIFF_XPos = w.TIFF_XPos;
      r.TIFF_YPos = w.TIFF_YPos;
      r.TIFF_DocName = w.TIFF_DocName;
      r.TIFF_ImageDescription = w.TIFF_ImageDescription;
      r.TIFF_PageName = w.TIFF_PageName;
      r.TIFF_PageNumber = w.TIFF_PageNumber;
      r.TIFF_PagesCount = w.TIFF_PagesCount;
      r.BitsPerSample = w.BitsPerSample;
      r.SamplesPerPixel = w.SamplesPerPixel;
      break;
    case ppGIF:
      r.GIF_ImageIndex = w.GIF_ImageIndex;
      r.GIF_XPos = w.GIF_XPos;
      r.GIF_YPos = w.GIF_YPos;
      r.GIF_DelayTime = w.GIF_DelayTime;
      r.GIF_FlagTranspColor = w.GIF_FlagTranspColor;
      r.GIF_TranspColor = w.GIF_TranspColor;
      r.GIF_Interlaced = w.GIF_Interlaced;
      r.GIF_Background = w.GIF_Background;
      r.BitsPerSample = w.BitsPerSample;
      r.SamplesPerPixel = 1;
      break;
    case ppBMP:
      r.BMP_Compression = w.BMP_Compression;
      r.BitsPerSample = w.BitsPerSample;
      r.SamplesPerPixel = w.SamplesPerPixel;
      break;
    case ppPCX:
      r.PCX_Compression = w.PCX_Compression;
      r.BitsPerSample = w.BitsPerSample;
      r.SamplesPerPixel = w.SamplesPerPixel;
      break;
    case ppPNG:
      r.BitsPerSample = w.BitsPerSample;
      r.SamplesPerPixel = w.SamplesPerPixel;
      r.PNG_Background = w.PNG_Background;
      r.PNG_Interlaced = w.PNG_Interlaced;
      r.PNG_Filter = w.PNG_Filter;
      r.PNG_Compression = w.PNG_Compression;
      break;
    default:
      break;
  }
}

// Returns true only after OK. Until then all edits stay in FWork, so cancelling leaves the
// caller's params as they were.
bool TfIOPreviews::Execute() {
  Activate();
  if (ShowModal() != mrOk) return false;
  CopyToParams();
  return true;
}

}  // namespace vx
