/*
 * Builds two modal forms, one for a video view's capture format and one for its recording
 * compressor. InstallVideoCapDialogs registers Hook, which picks the form by dialog kind and
 * passes its result back. Each form lives on the stack, starts from the view's present settings
 * and writes to the view only after OK. In the format form the combo boxes are filled in the order
 * of the sorted vectors, so an item index also indexes the values.
 */
#include <vexora/dialogs/VideoCapDialogs.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/widgets/Button.h>
#include <vexora/platform/ui/widgets/ComboBox.h>
#include <vexora/platform/ui/widgets/Edit.h>
#include <vexora/platform/ui/widgets/Label.h>

namespace vx {

namespace {

void AddRow(TForm& F, int Y, const char* Caption, TControl* C) {
  auto* l = new TLabel(&F);
  l->SetParent(&F);
  l->SetBounds(12, Y + 4, 80, 13);
  l->SetCaption(Caption);
  C->SetParent(&F);
  C->SetBounds(96, Y, 160, 21);
}

TComboBox* Combo(TForm& F, const char* Name) {
  auto* c = new TComboBox(&F);
  c->SetName(Name);
  c->SetStyle(csDropDownList);
  return c;
}

void AddButtons(TForm& F, int Y) {
  struct {
    const char* Name;
    const char* Caption;
    TModalResult R;
    int X;
  } bs[] = {{"OK", "OK", mrOk, 100}, {"Cancel", "Cancel", mrCancel, 180}};
  for (const auto& b : bs) {
    auto* k = new TButton(&F);
    k->SetName(b.Name);
    k->SetCaption(b.Caption);
    k->SetModalResult(b.R);
    k->SetDefault(b.R == mrOk);
    k->SetCancel(b.R == mrCancel);
    k->SetParent(&F);
    k->SetBounds(b.X, Y, 75, 25);
  }
  // The height is the button's 25 plus a margin of 12 below it: Y = 104 gives a client height of
  // 141.
  F.SetClientSize(268, Y + 37);
}

// Selects by text, so Item must be spelled exactly as when the list was filled. Without a match
// the first item is taken, and an empty list stays unselected.
void Pick(TComboBox* C, const std::string& Item) {
  for (int i = 0; i < C->Items().Count(); ++i)
    if (C->Items()[i] == Item) C->SetItemIndex(i);
  if (C->ItemIndex() < 0 && C->Items().Count() > 0) C->SetItemIndex(0);
}

template <class T>
void AddOnce(std::vector<T>& V, const T& X) {
  if (std::find(V.begin(), V.end(), X) == V.end()) V.push_back(X);
}

bool Hook(TVexoraVideoView* View, TVideoDialogKind Kind) {
  if (Kind == vdFormat) return ShowVideoFormatForm(View);
  if (Kind == vdCompression) return ShowVideoCompressionForm(View);
  return false;
}

const char* const kDepths[] = {"24-bit colour", "1-bit black and white"};
const char* const kCompressors[] = {"Uncompressed", "Run-length (8 bits)", "Motion JPEG"};

}  // namespace

void InstallVideoCapDialogs() { SetVideoDialogHook(&Hook); }

bool ShowVideoFormatForm(TVexoraVideoView* View) {
  if (!View) return false;
  std::vector<capture::TCaptureMode> modes = View->VideoModes();
  capture::TCaptureFormat cur = View->VideoFormat();
  std::vector<std::pair<int, int>> sizes;
  std::vector<int> depths, rates;
  for (const capture::TCaptureMode& m : modes) {
    AddOnce(sizes, std::pair{m.Width, m.Height});
    for (int b : m.BitCounts) AddOnce(depths, b);
    for (int r : m.Rates)
      if (r > 0) AddOnce(rates, r);
  }
  // The current format joins the lists even when no mode offers it, so that Pick can find it
  // below.
  if (cur.Valid()) {
    AddOnce(sizes, std::pair{cur.Width, cur.Height});
    AddOnce(depths, cur.BitCount);
    // Rates are whole frames per second: 30000/1001 becomes 29, and 1/2 becomes 0 and is left out.
    if (cur.RateDen > 0 && cur.RateNum / cur.RateDen > 0) AddOnce(rates, cur.RateNum / cur.RateDen);
  }
  std::sort(sizes.begin(), sizes.end());
  std::sort(rates.begin(), rates.end());
  // Sorting through reverse iterators gives descending order, so 24 comes before 1. All sorting
  // must be done before the combo boxes are filled.
  std::sort(depths.rbegin(), depths.rend());

  TForm f(nullptr);
  f.SetName("VideoFormatForm");
  f.SetBorderStyle(bsDialog);
  f.SetPosition(poScreenCenter);
  f.SetCaption("Video Format");
  TComboBox* size = Combo(f, "Size");
  TComboBox* depth = Combo(f, "Depth");
  TComboBox* rate = Combo(f, "Rate");
  for (auto [w, h] : sizes) size->Items().Add(std::to_string(w) + " x " + std::to_string(h));
  for (int b : depths) depth->Items().Add(kDepths[b == 1 ? 1 : 0]);
  for (int r : rates) rate->Items().Add(std::to_string(r) + " frames per second");
  AddRow(f, 12, "Size:", size);
  AddRow(f, 40, "Colours:", depth);
  AddRow(f, 68, "Rate:", rate);
  AddButtons(f, 104);
  Pick(size, std::to_string(cur.Width) + " x " + std::to_string(cur.Height));
  Pick(depth, kDepths[cur.BitCount == 1 ? 1 : 0]);
  if (cur.RateDen > 0) Pick(rate, std::to_string(cur.RateNum / cur.RateDen) + " frames per second");
  if (f.ShowModal() != mrOk) return false;

  // Starting from the requested format keeps its value in any field whose combo box has no
  // selection.
  capture::TCaptureFormat want = View->RequestedFormat();
  if (size->ItemIndex() >= 0 && size->ItemIndex() < static_cast<int>(sizes.size())) {
    want.Width = sizes[static_cast<size_t>(size->ItemIndex())].first;
    want.Height = sizes[static_cast<size_t>(size->ItemIndex())].second;
  }
  if (depth->ItemIndex() >= 0 && depth->ItemIndex() < static_cast<int>(depths.size()))
    want.BitCount = depths[static_cast<size_t>(depth->ItemIndex())];
  if (rate->ItemIndex() >= 0 && rate->ItemIndex() < static_cast<int>(rates.size())) {
    want.RateNum = rates[static_cast<size_t>(rate->ItemIndex())];
    want.RateDen = 1;
  }
  View->SetRequestedFormat(want);
  return true;
}

bool ShowVideoCompressionForm(TVexoraVideoView* View) {
  if (!View) return false;
  avi::TAviCompressOptions cur = View->RecordCompressor();
  TForm f(nullptr);
  f.SetName("VideoCompressionForm");
  f.SetBorderStyle(bsDialog);
  f.SetPosition(poScreenCenter);
  f.SetCaption("Video Compression");
  TComboBox* comp = Combo(f, "Compressor");
  for (const char* c : kCompressors) comp->Items().Add(c);
  // The item index is the compressor's enum value, so kCompressors must keep the enum's order; the
  // clamp keeps the index within its three entries.
  comp->SetItemIndex(std::clamp(static_cast<int>(cur.Compressor), 0, 2));
  auto* quality = new TEdit(&f);
  quality->SetName("Quality");
  quality->SetText(std::to_string(cur.Quality));
  AddRow(f, 12, "Compressor:", comp);
  AddRow(f, 40, "JPEG quality:", quality);
  AddButtons(f, 76);
  if (f.ShowModal() != mrOk) return false;
  avi::TAviCompressOptions o = cur;
  // With nothing selected the index is -1, which max turns into 0, the first entry.
  o.Compressor = static_cast<avi::TAviCompressor>(std::max(0, comp->ItemIndex()));
  const std::string& q = quality->Text();
  int v = 0;
  // Both results are needed: "85%" parses as 85 but stops before the end, while empty text or a
  // number too large for int sets ec.
  auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), v);
  // Anything but a number keeps the quality; a number is brought into 1 … 100.
  if (ec == std::errc() && end == q.data() + q.size()) o.Quality = std::clamp(v, 1, 100);
  View->SetRecordCompressor(o);
  return true;
}

}  // namespace vx
