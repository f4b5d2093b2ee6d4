/*
 * Runs a modal form for trying one image effect at a time on a picture before applying it. The
 * source view holds the full-size picture; RefreshPreview draws its visible part into the result
 * view, keeps a clean copy in FUndo, and ApplyTo changes the result in place. Control changes
 * reach Live, which restores that copy first and acts only while the lock button is down. OK and
 * the copy button run the same ApplyTo on the source picture. Run cuts out the selection, executes
 * the form and draws the outcome back.
 */
#include <vexora/dialogs/ProcPreviews.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <vexora/foundation/VxWords.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/ui/dialogs/FileDialog.h>
#include <vexora/proc/ColorAdjust.h>
#include <vexora/proc/Convolution.h>
#include <vexora/proc/Effects.h>
#include <vexora/proc/Geometry.h>
#include <vexora/proc/Histogram.h>
#include <vexora/proc/VxFft.h>

namespace vx {

namespace {

// An edit that holds no number counts as Fallback.
int Num(const std::string& s, int Fallback) {
  // Parsing stops at the first character that does not fit, so "12abc" counts as 12, while a blank
  // field leaves end at the start and gives Fallback. The clamp keeps the cast to int in range
  // where long is wider.
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str()) return Fallback;
  return static_cast<int>(std::clamp<long>(v, -1000000, 1000000));
}

// Clamps before narrowing to a byte: 300 becomes 255, where a bare cast would wrap it to 44.
TRGB Grey(int v) {
  TRGB c;
  c.r = c.g = c.b = static_cast<uint8_t>(std::clamp(v, 0, 255));
  return c;
}

}  // namespace

// Builds the controls of all pages once; Activate later hides the pages that were not asked for.
// Starting values are set before the handlers are attached (see FGray and AddSlider), so
// construction does not set off a preview.
TfPreviews::TfPreviews(TComponent* AOwner) : TForm(AOwner) {
  SetName("fPreviews");
  SetCaption("Previews");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(560, 440);
  auto place = [this](TControl* c, const char* name, int x, int y, int w, int h) {
    c->SetName(name);
    c->SetParent(this);
    c->SetBounds(x, y, w, h);
  };
  FSourceLabel = new TLabel(this);
  place(FSourceLabel, "SourceLabel", 6, 2, 120, 14);
  FSourceLabel->SetCaption("Source:");
  FResultLabel = new TLabel(this);
  place(FResultLabel, "ResultLabel", 232, 2, 120, 14);
  FResultLabel->SetCaption("Result:");
  FSource = new TVexora(this);
  place(FSource, "SourceView", 6, 17, 220, 170);
  FSource->SetCenter(true);
  FSource->SetMouseInteract(MI(miZoom) | MI(miScroll));
  FSource->OnViewChange = TViewChangeEvent(this, &TfPreviews::SourceChange);
  FResult = new TVexora(this);
  place(FResult, "ResultView", 232, 17, 220, 170);
  FResult->SetCenter(true);
  FResult->OnMouseDown = TMouseEvent(this, &TfPreviews::ResultMouse);
  FOK = new TButton(this);
  place(FOK, "OKButton", 464, 17, 88, 25);
  FOK->SetCaption("OK");
  FOK->SetDefault(true);
  // Unlike Cancel, OK gets no modal result here: OKClick must first run the effect on the source
  // picture and only then close the form.
  FOK->OnClick = TNotifyEvent(this, &TfPreviews::OKClick);
  FCancel = new TButton(this);
  place(FCancel, "CancelButton", 464, 48, 88, 25);
  FCancel->SetCaption("Cancel");
  FCancel->SetCancel(true);
  FCancel->SetModalResult(mrCancel);
  FCopy = new TButton(this);
  place(FCopy, "CopyButton", 464, 90, 40, 25);
  FCopy->SetCaption("<<");
  FCopy->SetHint("Copy result to source");
  FCopy->OnClick = TNotifyEvent(this, &TfPreviews::CopyClick);
  FPreview = new TButton(this);
  place(FPreview, "PreviewButton", 464, 121, 88, 25);
  FPreview->SetCaption("&Preview");
  FPreview->OnClick = TNotifyEvent(this, &TfPreviews::PreviewClick);
  FLock = new TSpeedButton(this);
  place(FLock, "LockButton", 508, 90, 25, 25);
  FLock->SetCaption("L");
  // A group of one that allows all buttons up turns this speed button into an on/off switch;
  // Down() is the lock state that Live reads.
  FLock->SetGroupIndex(1);
  FLock->SetAllowAllUp(true);
  FLock->SetHint("Lock preview");
  FLock->OnClick = TNotifyEvent(this, &TfPreviews::LockClick);

  FPages = new TPageControl(this);
  place(FPages, "PageControl1", 6, 194, 548, 240);
  FPages->SetTabPosition(tpBottom);
  FPages->OnChange = TNotifyEvent(this, &TfPreviews::PageChange);
  // Both tables are indexed by page number, so their order has to follow TVXPreviewPage. A swapped
  // entry would put a title on another effect's controls.
  static const char* names[pvCount] = {"ContrastPage", "HsvPage",   "HslPage",  "RgbPage",   "UserFilterPage",
                                       "EqualizationPage", "BumpMapPage", "LensPage", "WavePage", "MorphPage",
                                       "RotatePage",   "FftPage"};
  static const char* captions[pvCount] = {"Contrast", "HSV",  "HSL",  "RGB",           "User filter", "Equalization",
                                          "Bump map", "Lens", "Wave", "Morph filters", "Rotate",      "FFT"};
  for (int i = 0; i < pvCount; ++i) FPage[i] = AddPage(names[i], captions[i]);

  AddSlider(pvContrast, "Contrast", "Contrast", -100, 100, 0, VXMSG_CONTRAST, "");
  AddSlider(pvContrast, "Brightness", "Brightness:", -100, 100, 0, VXMSG_BRIGHTNESS);
  AddSlider(pvHSV, "HsvHue", "Hue (H):", -180, 180, 0, VXMSG_HUE, " (H):");
  AddSlider(pvHSV, "HsvSat", "Saturation (S):", -100, 100, 0, VXMSG_SATURATION, " (S):");
  AddSlider(pvHSV, "HsvVal", "Value (V):", -100, 100, 0, VXMSG_VALUE, " (V):");
  AddSlider(pvHSL, "HslHue", "Hue (H):", -180, 180, 0, VXMSG_HUE, " (H):");
  AddSlider(pvHSL, "HslSat", "Saturation (S):", -100, 100, 0, VXMSG_SATURATION, " (S):");
  AddSlider(pvHSL, "HslLum", "Luminosity (L):", -100, 100, 0, VXMSG_LUMINOSITY, " (L):");
  AddSlider(pvRGB, "RgbRed", "Red (R):", -255, 255, 0, VXMSG_RED, " (R):");
  AddSlider(pvRGB, "RgbGreen", "Green (G):", -255, 255, 0, VXMSG_GREEN, " (G):");
  AddSlider(pvRGB, "RgbBlue", "Blue (B):", -255, 255, 0, VXMSG_BLUE, " (B):");

  TTabSheet* uf = FPage[pvUserFilter];
  for (int i = 0; i < 9; ++i) {
    auto* e = new TEdit(this);
    e->SetName("Kernel" + std::to_string(i));
    e->SetParent(uf);
    // Lays the nine cells out row by row: cell 5 is column 2 of row 1, at x = 8 + 2 * 44 = 96 and
    // y = 8 + 26 = 34. KernelFromEdits uses the same numbering.
    e->SetBounds(8 + (i % 3) * 44, 8 + (i / 3) * 26, 40, 21);
    e->OnChange = TNotifyEvent(this, &TfPreviews::Changed);
    FKernel[i] = e;
  }
  FDivisor = new TEdit(this);
  FDivisor->SetName("Divisor");
  FDivisor->SetParent(uf);
  FDivisor->SetBounds(8, 90, 40, 21);
  FDivisor->OnChange = TNotifyEvent(this, &TfPreviews::Changed);
  FPresets = new TComboBox(this);
  FPresets->SetName("Presets");
  FPresets->SetParent(uf);
  FPresets->SetBounds(160, 8, 140, 21);
  FPresets->SetStyle(csDropDownList);
  // The position in this list is the index PresetChange uses in VXFiltPres, so entries must stay
  // in the order of that table.
  for (const char* p : {"None", "Blur", "Edges", "Emboss", "High Pass 1", "High Pass 2", "High Pass 3", "Low Pass 1",
                        "Low Pass 2"})
    FPresets->Items().Add(p);
  FPresets->OnChange = TNotifyEvent(this, &TfPreviews::PresetChange);
  FLoad = new TButton(this);
  FLoad->SetName("LoadButton");
  FLoad->SetParent(uf);
  FLoad->SetBounds(160, 40, 70, 24);
  FLoad->SetCaption("&Load");
  FLoad->OnClick = TNotifyEvent(this, &TfPreviews::LoadClick);
  FSave = new TButton(this);
  FSave->SetName("SaveButton");
  FSave->SetParent(uf);
  FSave->SetBounds(236, 40, 70, 24);
  FSave->SetCaption("&Save");
  FSave->OnClick = TNotifyEvent(this, &TfPreviews::SaveClick);

  AddSlider(pvEqualization, "ThresholdLow", "Threshold", 0, 255, 0, VXMSG_THRESHOLD, " -");
  AddSlider(pvEqualization, "ThresholdHigh", "Threshold", 0, 255, 255, VXMSG_THRESHOLD, " +");
  AddSlider(pvEqualization, "EqualizeDark", "Equalization", 0, 255, 0, VXMSG_EQUALIZATION, " -");
  AddSlider(pvEqualization, "EqualizeLight", "Equalization", 0, 255, 255, VXMSG_EQUALIZATION, " +");
  FEqualize = new TCheckBox(this);
  FEqualize->SetName("Equalize");
  FEqualize->SetParent(FPage[pvEqualization]);
  // The page's four slider rows end at 8 + 3 * 26 + 24 = 110, just above this box. A fifth slider
  // would run into it.
  FEqualize->SetBounds(8, 112, 120, 20);
  FEqualize->SetCaption("Equalize");
  FEqualize->OnClick = TNotifyEvent(this, &TfPreviews::Changed);

  AddSlider(pvBumpMap, "BumpLeft", "Left:", 0, 32767, 0, VXMSG_LEFT);
  AddSlider(pvBumpMap, "BumpTop", "Top:", 0, 32767, 0, VXMSG_TOP);
  AddSlider(pvBumpMap, "BumpWidth", "Width:", 0, 32767, 0, VXMSG_WIDTH);
  AddSlider(pvBumpMap, "BumpHeight", "Height:", 0, 32767, 0, VXMSG_HEIGHT);
  AddSlider(pvBumpMap, "BumpQuantity", "Source image quantity (%):", 0, 100, 0, VXMSG_SOURCEIMAGEQUANTITY, " (%):");
  AddSlider(pvLens, "LensLeft", "Left:", 0, 32767, 0, VXMSG_LEFT);
  AddSlider(pvLens, "LensTop", "Top:", 0, 32767, 0, VXMSG_TOP);
  AddSlider(pvLens, "LensWidth", "Width:", 0, 32767, 0, VXMSG_WIDTH);
  AddSlider(pvLens, "LensHeight", "Height:", 0, 32767, 0, VXMSG_HEIGHT);
  AddSlider(pvLens, "LensRefraction", "Refraction:", 0, 100, 7, VXMSG_REFRACTION);
  AddSlider(pvWave, "WaveAmplitude", "Amplitude", 0, 32767, 10, VXMSG_AMPLITUDE, "");
  AddSlider(pvWave, "WaveLength", "Wave length", 0, 32767, 10, VXMSG_WAVELENGTH, "");
  AddSlider(pvWave, "WavePhase", "Phase", 0, 359, 0, VXMSG_PHASE, "");
  FReflective = new TCheckBox(this);
  FReflective->SetName("Reflective");
  FReflective->SetParent(FPage[pvWave]);
  FReflective->SetBounds(8, 86, 120, 20);
  FReflective->SetCaption("Reflective");
  FReflective->OnClick = TNotifyEvent(this, &TfPreviews::Changed);

  FMorph = new TComboBox(this);
  FMorph->SetName("MorphFilter");
  FMorph->SetParent(FPage[pvMorph]);
  FMorph->SetBounds(110, 8, 120, 21);
  FMorph->SetStyle(csDropDownList);
  for (const char* m : {"Maximum", "Minimum", "Opening", "Closing"}) FMorph->Items().Add(m);
  FMorph->OnChange = TNotifyEvent(this, &TfPreviews::Changed);
  AddSlider(pvMorph, "MorphWindow", "Window size:", 1, 64, 1, VXMSG_WINDOWSIZE);

  AddSlider(pvRotate, "RotateAngle", "Rotate:", -180, 180, 0, VXMSG_ROTATE);
  FFlipH = new TCheckBox(this);
  FFlipH->SetName("FlipHor");
  FFlipH->SetParent(FPage[pvRotate]);
  FFlipH->SetBounds(8, 40, 120, 20);
  FFlipH->SetCaption("Horizontally");
  FFlipH->OnClick = TNotifyEvent(this, &TfPreviews::FlipClick);
  FFlipV = new TCheckBox(this);
  FFlipV->SetName("FlipVer");
  FFlipV->SetParent(FPage[pvRotate]);
  FFlipV->SetBounds(140, 40, 120, 20);
  FFlipV->SetCaption("Vertically");
  FFlipV->OnClick = TNotifyEvent(this, &TfPreviews::FlipClick);

  TTabSheet* ft = FPage[pvFFT];
  FSpectrum = new TVexora(this);
  FSpectrum->SetName("SpectrumView");
  FSpectrum->SetParent(ft);
  FSpectrum->SetBounds(8, 8, 190, 190);
  // The rectangle selected in this view is the zone ApplyTo clears from the spectrum, so the
  // selection is itself a parameter of the FFT page.
  FSpectrum->SetMouseInteract(MI(miZoom) | MI(miSelect));
  FGray = new TCheckBox(this);
  FGray->SetName("GrayScale");
  FGray->SetParent(ft);
  FGray->SetBounds(210, 8, 120, 20);
  FGray->SetCaption("Gray scale");
  FGray->SetChecked(true);
  FGray->OnClick = TNotifyEvent(this, &TfPreviews::FftReset);
  FClear = new TButton(this);
  FClear->SetName("FftClear");
  FClear->SetParent(ft);
  FClear->SetBounds(210, 36, 80, 24);
  FClear->SetCaption("Clear");
  FClear->OnClick = TNotifyEvent(this, &TfPreviews::FftClear);
  FReset = new TButton(this);
  FReset->SetName("FftReset");
  FReset->SetParent(ft);
  FReset->SetBounds(210, 66, 80, 24);
  FReset->SetCaption("Reset");
  FReset->OnClick = TNotifyEvent(this, &TfPreviews::FftReset);
}

TfPreviews::~TfPreviews() = default;

TTabSheet* TfPreviews::AddPage(const char* Name, const char* Caption) {
  auto* p = new TTabSheet(this);
  p->SetName(Name);
  p->SetPageControl(FPages);
  p->SetCaption(Caption);
  return p;
}

// Adds a row of label, bar and edit to page P. The row number is the count of sliders already
// there, so call order sets the layout: the third gets y = 8 + 2 * 26 = 60. Name is the key for
// Find and must be unique across pages, hence HsvHue and HslHue. Each record is held by its own
// pointer, so the returned reference stays valid when the list grows.
TfPreviews::TSlider& TfPreviews::AddSlider(TVXPreviewPage P, const char* Name, const char* Caption, int Min, int Max,
                                           int Def, TMsgLanguageWords Word, const char* Suffix) {
  int row = 0;
  for (auto& s : FSliders)
    if (s->Bar->Parent() == FPage[P]) ++row;
  auto s = std::make_unique<TSlider>();
  s->Name = Name;
  s->Min = Min;
  s->Max = Max;
  s->Default = Def;
  s->Word = Word;
  s->Suffix = Suffix;
  const int y = 8 + row * 26;
  s->Label = new TLabel(this);
  s->Label->SetName(std::string(Name) + "Label");
  s->Label->SetParent(FPage[P]);
  s->Label->SetBounds(8, y + 3, 150, 14);
  s->Label->SetCaption(Caption);
  s->Bar = new TTrackBar(this);
  s->Bar->SetName(std::string(Name) + "Bar");
  s->Bar->SetParent(FPage[P]);
  s->Bar->SetBounds(160, y, 260, 24);
  s->Bar->SetRange(Min, Max);
  s->Bar->SetPosition(Def);
  s->Bar->OnChange = TNotifyEvent(this, &TfPreviews::SliderBar);
  s->Edit = new TEdit(this);
  s->Edit->SetName(Name);
  s->Edit->SetParent(FPage[P]);
  s->Edit->SetBounds(430, y, 60, 21);
  s->Edit->SetText(std::to_string(Def));
  s->Edit->OnChange = TNotifyEvent(this, &TfPreviews::SliderEdit);
  FSliders.push_back(std::move(s));
  return *FSliders.back();
}

TfPreviews::TSlider* TfPreviews::Find(const std::string& Name) {
  for (auto& s : FSliders)
    if (s->Name == Name) return s.get();
  return nullptr;
}
const TfPreviews::TSlider* TfPreviews::Find(const std::string& Name) const {
  for (auto& s : FSliders)
    if (s->Name == Name) return s.get();
  return nullptr;
}

// The edit, not the bar, is the source of the value. Text is parsed and then clamped to the
// slider's range, so 400 typed for RotateAngle counts as 180. An unknown name gives 0, which means
// a misspelt one goes unnoticed.
int TfPreviews::Value(const std::string& Name) const {
  const TSlider* s = Find(Name);
  if (!s) return 0;
  // The window size starts at 1, so a field without a number means the smallest window; other
  // sliders take 0.
  const int fallback = Name == "MorphWindow" ? 1 : 0;
  return std::clamp(Num(s->Edit->Text(), fallback), s->Min, s->Max);
}

// Writes the text as given, without clamping; Value clamps when it is read. A negative BumpLeft
// from a click beside the picture therefore counts as 0.
void TfPreviews::SetValue(const std::string& Name, int Value) {
  if (TSlider* s = Find(Name)) s->Edit->SetText(std::to_string(Value));
}

// Copies the bar's position into its edit. FFilling is raised around the write so that the edit's
// own handler does not answer by moving the bar again and running a second preview.
void TfPreviews::SliderBar(TObject* Sender) {
  if (FFilling) return;
  for (auto& s : FSliders)
    if (s->Bar == Sender) {
      FFilling = true;
      s->Edit->SetText(std::to_string(s->Bar->Position()));
      FFilling = false;
    }
  Live();
}

void TfPreviews::SliderEdit(TObject* Sender) {
  if (FFilling) return;
  for (auto& s : FSliders)
    if (s->Edit == Sender) {
      FFilling = true;
      // The bar takes the clamped value while the typed text is left alone, so a half-typed number
      // is not rewritten under the user's cursor.
      s->Bar->SetPosition(Value(s->Name));
      FFilling = false;
    }
  Live();
}

void TfPreviews::Changed(TObject*) {
  if (!FFilling) Live();
}

// Effects work in place, so the clean copy has to be put back first; otherwise every move of a
// slider would add its effect to the previous one. With the lock up nothing happens until Preview
// is pressed.
void TfPreviews::Live() {
  if (!FLock->Down()) return;
  Restore();
  ApplyTo(FResult, true);
}

// FUndo is filled by RefreshPreview; until that has run its width is 0 and the result is left as
// it is.
void TfPreviews::Restore() {
  if (FUndo.Width() > 0) FResult->Assign(&FUndo);
}

void TfPreviews::SetSource(TBitmap* Source) {
  if (Source) FSource->Assign(Source);
  else FSource->Blank();
}

void TfPreviews::SetLanguage(TMsgLanguage L) {
  FLanguage = L;
  SetCaption(vxmsg(VXMSG_PREVIEW, L));
  FSourceLabel->SetCaption(vxmsg(VXMSG_SOURCE, L) + ":");
  FResultLabel->SetCaption(vxmsg(VXMSG_RESULT, L) + ":");
  FOK->SetCaption(vxmsg(VXMSG_OK, L));
  FCancel->SetCaption(vxmsg(VXMSG_CANCEL, L));
  FPreview->SetCaption(vxmsg(VXMSG_PREVIEW, L));
  FLock->SetHint(vxmsg(VXMSG_LOCKPREVIEW, L));
  FCopy->SetHint(vxmsg(VXMSG_COPYRESULTTOSOURCE, L));
  for (auto& s : FSliders) s->Label->SetCaption(vxmsg(s->Word, L) + s->Suffix);
  FPage[pvContrast]->SetCaption(vxmsg(VXMSG_CONTRAST, L));
  FPage[pvUserFilter]->SetCaption(vxmsg(VXMSG_USERFILTER, L));
  FPage[pvEqualization]->SetCaption(vxmsg(VXMSG_EQUALIZATION, L));
  FPage[pvLens]->SetCaption(vxmsg(VXMSG_LENS, L));
  FPage[pvWave]->SetCaption(vxmsg(VXMSG_WAVE, L));
  FPage[pvMorph]->SetCaption(vxmsg(VXMSG_MORPHFILTER, L));
  FPage[pvRotate]->SetCaption(vxmsg(VXMSG_ROTATE, L));
  FLoad->SetCaption(vxmsg(VXMSG_LOAD, L));
  FSave->SetCaption(vxmsg(VXMSG_SAVE, L));
  FEqualize->SetCaption(vxmsg(VXMSG_EQUALIZE, L));
  FReflective->SetCaption(vxmsg(VXMSG_REFLECTIVE, L));
  // Clearing the list loses the selection, so the index is saved and put back, with -1 turned into
  // 0. The new words keep the order of the constructor's list because ApplyTo passes the index
  // itself to MorphFilter.
  const int m = FMorph->ItemIndex();
  FMorph->Items().Clear();
  for (TMsgLanguageWords w : {VXMSG_MAXIMUM, VXMSG_MINIMUM, VXMSG_OPEN, VXMSG_CLOSE}) FMorph->Items().Add(vxmsg(w, L));
  FMorph->SetItemIndex(std::max(0, m));
  FFlipH->SetCaption(vxmsg(VXMSG_FLIPHOR, L));
  FFlipV->SetCaption(vxmsg(VXMSG_FLIPVER, L));
  FClear->SetCaption(vxmsg(VXMSG_CLEAR, L));
  FReset->SetCaption(vxmsg(VXMSG_RESET, L));
  FGray->SetCaption(vxmsg(VXMSG_GRAYSCALE, L));
}

TVXPreviewPage TfPreviews::ActivePage() const {
  for (int i = 0; i < pvCount; ++i)
    if (FPages->ActivePage() == FPage[i]) return static_cast<TVXPreviewPage>(i);
  return pvContrast;
}

// Sets the active page to its defaults unless FInit says that was already done. With All the marks
// of all pages are dropped, but only the active page is refilled now; the others follow when
// PageChange opens them. Returning to a page thus keeps the values entered there.
void TfPreviews::ResetParameters(bool All) {
  if (All)
    for (bool& b : FInit) b = false;
  const TVXPreviewPage p = ActivePage();
  if (FInit[p]) return;
  // Keeps the many writes below from each starting a preview; callers refresh once afterwards.
  FFilling = true;
  TBitmap* src = FSource->GetFBitmap();
  const int w = src->Width(), h = src->Height();
  for (auto& s : FSliders)
    if (s->Bar->Parent() == FPage[p]) {
      s->Edit->SetText(std::to_string(s->Default));
      s->Bar->SetPosition(s->Default);
    }
  auto set = [this](const char* n, int v) {
    if (TSlider* s = Find(n)) {
      s->Edit->SetText(std::to_string(v));
      s->Bar->SetPosition(v);
    }
  };
  switch (p) {
    case pvContrast:
      // The means are taken from the whole source picture and kept, so the preview of a zoomed
      // part and the final run use the same contrast centre. If they cannot be measured, middle
      // grey stands in.
      if (!algo::GetMediaContrastRGB(src, FMeans[0], FMeans[1], FMeans[2])) FMeans[0] = FMeans[1] = FMeans[2] = 128;
      break;
    case pvUserFilter:
      // A 1 in the centre and 0 around it is the kernel that weighs only the pixel itself.
      for (int i = 0; i < 9; ++i) FKernel[i]->SetText(i == 4 ? "1" : "0");
      FDivisor->SetText("0");
      FPresets->SetItemIndex(0);
      break;
    case pvEqualization:
      FEqualize->SetChecked(false);
      break;
    // These defaults depend on the picture, so they overwrite the fixed ones set above. A 640 x
    // 480 source gives left 320, top 240, and 320 for both width and height.
    case pvBumpMap:
      set("BumpLeft", w / 2);
      set("BumpTop", h / 2);
      set("BumpWidth", std::max(w, h) / 2);
      set("BumpHeight", std::max(w, h) / 2);
      break;
    case pvLens:
      set("LensLeft", w / 2);
      set("LensTop", h / 2);
      set("LensWidth", std::max(w, h) / 2);
      set("LensHeight", std::max(w, h) / 2);
      break;
    case pvWave:
      FReflective->SetChecked(false);
      break;
    case pvMorph:
      FMorph->SetItemIndex(0);
      break;
    case pvRotate:
      FFlipH->SetChecked(false);
      FFlipV->SetChecked(false);
      break;
    case pvFFT:
      FGray->SetChecked(true);
      break;
    default:
      break;
  }
  FInit[p] = true;
  FFilling = false;
}

// Must run before the form is shown: it resets the values, picks the visible pages and draws the
// first preview. The source is fitted before PageChange because the preview copies whatever the
// source view shows at that moment.
void TfPreviews::Activate() {
  FFinal = false;
  ResetParameters(true);
  FLock->SetDown((FLockDefault));
  FPreview->SetEnabled(!FLock->Down());
  TTabSheet* first = nullptr;
  for (int i = 0; i < pvCount; ++i) {
    // Bit i + 1 stands for page i, so page 0 is switched by bit 1 and page 3 by bit 4. The peAll
    // bit shows all pages regardless.
    const bool shown = (FEffects & (1u << peAll)) || (FEffects & (1u << (i + 1)));
    FPage[i]->SetTabVisible(shown);
    if (shown && !first) first = FPage[i];
  }
  if (first) FPages->SetActivePage(first);
  FSource->Fit();
  PageChange(nullptr);
}

void TfPreviews::PageChange(TObject*) {
  ResetParameters(false);
  const TVXPreviewPage p = ActivePage();
  // Wave and FFT fit the whole picture into the view and rule out zooming. The FFT preview is
  // rebuilt from a spectrum of the entire source, so a zoomed or scrolled source view would not
  // match it.
  if (p == pvWave) {
    FSource->SetMouseInteract(MI(miScroll));
    FSource->Fit();
  } else if (p == pvFFT) {
    FSource->SetMouseInteract(0);
    FSource->Fit();
  } else {
    FSource->SetMouseInteract(MI(miZoom) | MI(miScroll));
  }
  RefreshPreview();
}

// Redraws the result from what the source view shows now, at screen size, so an effect's cost
// depends on the view and not on the picture. The result is made 24-bit because most branches of
// ApplyTo skip other formats.
void TfPreviews::RefreshPreview() {
  TBitmap* rb = FResult->GetFBitmap();
  const int w = std::max(1, FSource->DrawWidth()), h = std::max(1, FSource->DrawHeight());
  rb->SetPixelFormat(pf24bit);
  rb->SetSize(w, h);
  TCanvas c(rb);
  FSource->DrawTo(&c);
  // The copy must be taken before ApplyTo touches the result, as it is the starting point for each
  // later Restore.
  algo::CopyBitmap(rb, &FUndo);
  if (ActivePage() == pvFFT && !FFt) {
    // The spectrum comes from a thumbnail whose longer side is 128 pixels.
    TBitmap* src = FSource->GetFBitmap();
    const int sw = src->Width(), sh = src->Height();
    if (sw > 0 && sh > 0) {
      // For 640 x 480 the factor is 0.2 and the thumbnail 128 x 96. A very long picture, say 1000
      // x 5, would truncate to a height of 0, so both sides are kept at 1 or more.
      const double f = 128.0 / std::max(sw, sh);
      FThumbW = std::max(1, static_cast<int>(sw * f));
      FThumbH = std::max(1, static_cast<int>(sh * f));
      TBitmap thumb;
      algo::CopyBitmap(src, &thumb);
      if (thumb.PixelFormat() == pf24bit) algo::ResampleImage(&thumb, FThumbW, FThumbH, rfTriangle);
      FFt = std::make_unique<TVXFtImage>();
      // A failed transform is dropped, and ApplyTo then leaves the FFT preview as the plain
      // source. FFt stays null, so the next refresh tries again.
      if (!FFt->BuildFT(&thumb, FGray->Checked() ? vxitGrayscale : vxitRGB)) FFt.reset();
    }
  }
  ApplyTo(FResult, true);
}

// Cell i goes to row i / 3 and column i % 3, so cell 5 lands in Values[1][2]. Numbers are held to
// -100..100; a cell without a number counts as 0, a divisor without one as 1.
TGraphFilter TfPreviews::KernelFromEdits() const {
  TGraphFilter f;
  for (int i = 0; i < 9; ++i) f.Values[i / 3][i % 3] = std::clamp(Num(FKernel[i]->Text(), 0), -100, 100);
  f.Divisor = std::clamp(Num(FDivisor->Text(), 1), -100, 100);
  return f;
}

// Runs the active page's effect in place on View's bitmap. With ToResult the bitmap is the
// screen-size preview, so positions and lengths given in source pixels are converted; without it
// the bitmap is the source and they are used as they stand. The values of other pages play no
// part.
void TfPreviews::ApplyTo(TVexora* View, bool ToResult) {
  TBitmap* b = View->GetFBitmap();
  if (b->Width() < 1 || b->Height() < 1) return;
  const int x2 = b->Width() - 1, y2 = b->Height() - 1;
  // Progress is reported only for the final run that OK starts; previews and the copy button stay
  // silent.
  TProgressEvent ev = FFinal ? FProgressEvent : TProgressEvent();
  TObject* snd = FFinal ? FProgressSender : nullptr;
  const bool b24 = b->PixelFormat() == pf24bit;
  // Positions in source pixels become positions in the result's display
  // through the source view's own conversion.
  auto sx = [&](int x) { return ToResult ? FSource->XBmp2Scr(x) - FSource->OffsetX() : x; };
  auto sy = [&](int y) { return ToResult ? FSource->YBmp2Scr(y) - FSource->OffsetY() : y; };
  const double z = ToResult ? FSource->Zoom() / 100.0 : 1.0;
  // At 50 % zoom a width of 200 source pixels becomes 100 in the preview, so the effect covers the
  // same part of the picture as in the final run.
  auto sl = [&](int len) { return static_cast<int>(len * z); };
  switch (ActivePage()) {
    case pvContrast:
      if (!b24) break;
      algo::ContrastRGB(b, V("Contrast"), FMeans[0], FMeans[1], FMeans[2], 0, 0, x2, y2, ev, snd);
      algo::IntensityRGBall(b, V("Brightness"), V("Brightness"), V("Brightness"), 0, 0, x2, y2, ev, snd);
      break;
    case pvHSV:
      if (b24) algo::HSVvar(b, V("HsvHue"), V("HsvSat"), V("HsvVal"), 0, 0, x2, y2, ev, snd);
      break;
    case pvHSL:
      if (b24) algo::HSLvar(b, V("HslHue"), V("HslSat"), V("HslLum"), 0, 0, x2, y2, ev, snd);
      break;
    case pvRGB:
      if (b24) algo::IntensityRGBall(b, V("RgbRed"), V("RgbGreen"), V("RgbBlue"), 0, 0, x2, y2, ev, snd);
      break;
    case pvUserFilter: {
      if (!b24) break;
      TProgressRec p;
      p.ProgressEvent = ev;
      p.Sender = snd;
      algo::ApplyFilter(b, KernelFromEdits(), 0, 0, x2, y2, p);
      break;
    }
    case pvEqualization:
      if (!b24) break;
      // The order counts: equalization works on the pixels the threshold has already changed, and
      // the automatic one comes last.
      algo::Threshold(b, Grey(V("ThresholdLow")), Grey(V("ThresholdHigh")), Grey(0), Grey(255), 0, 0, x2, y2, ev, snd);
      algo::HistEqualize(b, Grey(V("EqualizeDark")), Grey(V("EqualizeLight")), 0, 0, x2, y2, ev, snd);
      if (FEqualize->Checked()) algo::HistAutoEqualize(b, 0, 0, x2, y2, ev, snd);
      break;
    case pvBumpMap: {
      if (!b24) break;
      TRGB white = Grey(255);
      algo::BumpMapping(b, sx(V("BumpLeft")), sy(V("BumpTop")), sl(V("BumpWidth")), sl(V("BumpHeight")),
                        V("BumpQuantity"), white, 0, 0, x2, y2, ev, snd);
      break;
    }
    // The refraction slider counts tenths above 1, so its default of 7 is passed as 1.7 and its
    // maximum of 100 as 11.
    case pvLens:
      if (b24)
        algo::lens(b, sx(V("LensLeft")), sy(V("LensTop")), sl(V("LensWidth")), sl(V("LensHeight")),
                   V("LensRefraction") / 10.0 + 1.0, ev, snd);
      break;
    case pvWave:
      if (b24) algo::wave(b, sl(V("WaveAmplitude")), sl(V("WaveLength")), V("WavePhase"), FReflective->Checked(), ev, snd);
      break;
    case pvMorph:
      if (b24) algo::MorphFilter(b, V("MorphWindow"), std::max(0, FMorph->ItemIndex()), 0, 0, x2, y2, ev, snd);
      break;
    case pvRotate: {
      const int a = V("RotateAngle");
      // A zero angle skips the rotation altogether, leaving the pixels untouched by it.
      if (a != 0 && b24) {
        algo::Rotate24(b, a, true, FSource->Background(), ev, snd);
        View->Update();
      }
      if (!ToResult || FFlipClicked) {
        if (FFlipH->Checked()) algo::Flip(b, fdHorizontal);
        if (FFlipV->Checked()) algo::Flip(b, fdVertical);
      }
      FFlipClicked = false;
      break;
    }
    case pvFFT: {
      // The zone is cleared in FFt itself for the spectrum image and the rebuilt preview, and the
      // saved copy is put back at the end. Without that, each new selection would be added to the
      // zones cleared before.
      if (ToResult) {
        if (!FFt) break;
        TVXFtImage copy;
        copy.Assign(*FFt);
        if (FSpectrum->IsSelection())
          FFt->ClearZone(FSpectrum->SelX1(), FSpectrum->SelY1(), FSpectrum->SelX2(), FSpectrum->SelY2());
        TBitmap* sb = FSpectrum->GetFBitmap();
        FFt->GetFTImage(sb);
        FSpectrum->Update();
        FSpectrum->Fit();
        FFt->BuildBitmap(b);
        FFt->Assign(copy);
      } else {
        TVXFtImage whole;
        // The preview's transform covers only a thumbnail, so the source gets its own at full
        // size. If that cannot be built, the source is left unchanged.
        if (!b24 || !whole.BuildFT(b, FGray->Checked() ? vxitGrayscale : vxitRGB)) break;
        if (FSpectrum->IsSelection() && FFt && FFt->N() > 0) {
          // Carries the selection from the thumbnail's spectrum to the larger one. With sizes of
          // 1024 and 128, r is 8 and a selected edge at 10 becomes 80.
          const double r = static_cast<double>(whole.N()) / FFt->N();
          whole.ClearZone(static_cast<int>(FSpectrum->SelX1() * r), static_cast<int>(FSpectrum->SelY1() * r),
                          static_cast<int>(FSpectrum->SelX2() * r), static_cast<int>(FSpectrum->SelY2() * r));
        }
        // The selection has now been used on the source; left in place, it would clear the same
        // zone again in the next preview.
        FSpectrum->DeSelect();
        whole.BuildBitmap(b);
      }
      break;
    }
    default:
      break;
  }
  View->Update();
}

// Reverses the sx and sy conversion in ApplyTo, so an effect placed from a click appears under the
// mouse.
TPoint TfPreviews::ResultToSource(int X, int Y) const {
  // Result-view client point → the result picture (the visible part of the
  // source as displayed) → the source view's screen → the source picture.
  const int rx = FResult->XScr2Bmp(X), ry = FResult->YScr2Bmp(Y);
  return TPoint{FSource->XScr2Bmp(rx + FSource->OffsetX()), FSource->YScr2Bmp(ry + FSource->OffsetY())};
}

// Moves the bump map or lens centre to the clicked point; other pages ignore clicks. With the lock
// up only the fields change, and the new place shows at the next Preview.
void TfPreviews::ResultClick(int X, int Y) {
  const TPoint p = ResultToSource(X, Y);
  switch (ActivePage()) {
    case pvBumpMap:
      SetValue("BumpLeft", p.X);
      SetValue("BumpTop", p.Y);
      break;
    case pvLens:
      SetValue("LensLeft", p.X);
      SetValue("LensTop", p.Y);
      break;
    default:
      return;
  }
  Live();
}

void TfPreviews::ResultMouse(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button == mbLeft) ResultClick(X, Y);
}

// Zooming or scrolling changes which part is previewed, so the result is redrawn. View changes
// before the form is visible are ignored, since Activate ends with a refresh of its own.
void TfPreviews::SourceChange(TObject*, int) {
  if (Visible()) RefreshPreview();
}

void TfPreviews::PreviewClick(TObject*) {
  Restore();
  ApplyTo(FResult, true);
}

// Preview is needless while the lock keeps the result current. Pressing the lock previews at once,
// to catch up with values changed while it was up.
void TfPreviews::LockClick(TObject*) {
  FPreview->SetEnabled(!FLock->Down());
  if (FLock->Down()) PreviewClick(nullptr);
}

// Makes the effect part of the source so that another can be built on it. The values are then
// reset, as OK would otherwise apply the same effect a second time, and the last refresh shows the
// new source with the defaults.
void TfPreviews::CopyClick(TObject*) {
  ApplyTo(FSource, false);
  FSource->Update();
  RefreshPreview();
  ResetParameters(true);
  RefreshPreview();
}

// Applies the active page to the full-size source, with progress reports switched on by FFinal.
// Effects tried on other pages count only if the copy button put them into the source earlier.
void TfPreviews::ApplyFinal() {
  FFinal = true;
  ApplyTo(FSource, false);
  FSource->Update();
}

void TfPreviews::OKClick(TObject*) {
  ApplyFinal();
  SetModalResult(mrOk);
}

// FFilling holds back the previews while nine cells and the divisor are written, so the single
// Live at the end sees the complete kernel and not a mix of old and new numbers.
void TfPreviews::PresetChange(TObject*) {
  const int i = FPresets->ItemIndex();
  if (i < 0 || i >= 9) return;
  const TGraphFilter& f = VXFiltPres[i];
  FFilling = true;
  for (int k = 0; k < 9; ++k) FKernel[k]->SetText(std::to_string(f.Values[k / 3][k % 3]));
  FDivisor->SetText(std::to_string(f.Divisor));
  FFilling = false;
  Live();
}

void TfPreviews::LoadClick(TObject*) {
  TOpenDialog d(this);
  d.SetDefaultExt("flt");
  d.SetFilter("Filter (*.flt)|*.flt");
  d.SetTitle("Load filter");
  d.SetOptions(ofFileMustExist | ofPathMustExist);
  if (!d.Execute()) return;
  TGraphFilter f;
  // A file that cannot be read leaves the current kernel in place, because the edits are written
  // only after a successful load.
  if (!LoadFilterFromFile(d.FileName(), f)) return;
  FFilling = true;
  for (int k = 0; k < 9; ++k) FKernel[k]->SetText(std::to_string(f.Values[k / 3][k % 3]));
  FDivisor->SetText(std::to_string(f.Divisor));
  FFilling = false;
  Live();
}

void TfPreviews::SaveClick(TObject*) {
  TSaveDialog d(this);
  d.SetDefaultExt("flt");
  d.SetFilter("Filter (*.flt)|*.flt");
  d.SetTitle("Save filter");
  d.SetOptions(ofPathMustExist | ofOverwritePrompt);
  if (!d.Execute()) return;
  // Stores the parsed and clamped kernel, not the raw text, so a cell reading 500 is saved as 100.
  SaveFilterToFile(d.FileName(), KernelFromEdits());
}

void TfPreviews::FlipClick(TObject*) {
  if (FFilling) return;
  FFlipClicked = true;
  Live();
}

// Shows the picture with the selected zone removed. Since ApplyTo puts the spectrum back
// afterwards, it is the selection that carries the change through to OK.
void TfPreviews::FftClear(TObject*) {
  Restore();
  ApplyTo(FResult, true);
}

// Also handles the grey-scale box: dropping FFt makes RefreshPreview rebuild the spectrum in the
// chosen mode. The FFilling test stops ResetParameters from setting off that rebuild when it ticks
// the box.
void TfPreviews::FftReset(TObject*) {
  if (FFilling) return;
  FSpectrum->DeSelect();
  FFt.reset();
  RefreshPreview();
}

bool TfPreviews::Execute() {
  Activate();
  return ShowModal() == mrOk;
}

// Returns true only after the processed region was drawn into the target. Without a bitmap, with
// an empty one or an inverted selection, or on Cancel, it returns false and draws nothing.
bool TfPreviews::Run(TVexoraProc* Sender, TPreviewEffects Effects) {
  TBitmap* target = Sender ? Sender->AttachedBitmap() : nullptr;
  if (!target || target->Width() < 1 || target->Height() < 1) return false;
  const int x1 = Sender->SelX1(), y1 = Sender->SelY1(), x2 = Sender->SelX2(), y2 = Sender->SelY2();
  if (x2 < x1 || y2 < y1) return false;
  TBitmap region;
  // Selection corners are inclusive while the rectangle's right and bottom are not, hence the + 1:
  // columns 10 to 19 give a region 10 pixels wide.
  algo::CopyBitmapRect(target, &region, TRect{x1, y1, x2 + 1, y2 + 1});
  TfPreviews f;
  f.SetSource(&region);
  f.SetEffects(Effects);
  f.SetLanguage(Sender->MsgLanguage());
  f.SetLockDefault((Sender->PreviewsParams() & (1u << prppDefaultLockPreview)) != 0);
  f.SetProgress(Sender->OnProgress, Sender);
  // Called after the settings are made and before Execute, so a handler can still adjust the form.
  if (Sender->OnPreview) Sender->OnPreview(Sender, &f);
  if (!f.Execute()) return false;
  // Undo is saved after OK but before drawing, so it holds the old pixels and a cancelled form
  // leaves no undo step.
  if (Sender->AutoUndo()) Sender->SaveUndo();
  // The processed region goes back where it came from; the rest stays.
  TBitmap* done = f.SourceView()->GetFBitmap();
  if (done->PixelFormat() != target->PixelFormat() && target->PixelFormat() == pf1bit) {
    done->SetPixelFormat(pf1bit);
  }
  TCanvas c(target);
  c.Draw(x1, y1, done);
  Sender->Update();
  return true;
}

}  // namespace vx
