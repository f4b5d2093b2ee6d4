/*
 * Answers TWAIN calls by driving a scanner through libsane. One process-wide object takes the
 * calls, checks them against a protocol state (1 closed, 3 manager open, 4 source open, 5 enabled,
 * 6 transfer ready, 7 transferring) and passes the work to a handler. Capabilities and the image
 * layout are mapped to SANE options found by name. The scan itself begins at the image info call,
 * so that call has to precede a memory or native transfer. Ending a transfer either readies the
 * next feeder sheet or returns to state 5, where the next event asks to be closed. Failures leave
 * a condition code that the status query reads and clears.
 */
#include <vexora/platform/backend/scan/SaneTwain.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <vexora/platform/backend/scan/SaneLib.h>
#include <vexora/platform/backend/scan/TwainContainers.h>
#include <vexora/platform/core/GlobalMem.h>

namespace vx {

namespace {

// Limits on what a backend reports before it is used.
constexpr SANE_Int kMaxOptions = 4096;
// Option sizes become buffer sizes in the getters and setters, so Find turns away a descriptor
// beyond this.
constexpr SANE_Int kMaxOptionSize = 65536;
// Bounds the walk over device, string and word lists, which would otherwise run on if a terminator
// were missing or a count were wild.
constexpr int kMaxListItems = 1024;
// 16 MiB for one row.
constexpr SANE_Int kMaxLineBytes = 1 << 24;
constexpr SANE_Int kMaxLines = 65535;
// 1 GiB for the header, palette and rows of a native bitmap together.
constexpr uint64_t kMaxNativeBytes = uint64_t(1) << 30;
// Counts reads that succeed with no data, within one ReadBytes call. Without a limit a backend
// that keeps doing this would hold the caller forever.
constexpr int kMaxIdleReads = 100000;
constexpr double kMmPerInch = 25.4;

// Option names and values applied when a source is opened; a change made while one is open waits
// for the next open.
std::vector<std::pair<std::string, std::string>> gExtra;

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 become where char is signed.
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Keeps at most 33 bytes; the memset supplies the terminator and clears the rest of the field.
void CopyName(char (&dst)[34], const std::string& s) {
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, s.data(), std::min<size_t>(s.size(), sizeof dst - 1));
}

// Stops at the array's end, so a name that fills all 34 bytes without a terminator is still read
// within bounds.
std::string NameOf(const char (&s)[34]) { return std::string(s, strnlen(s, sizeof s)); }

HGLOBAL H(TW_HANDLE h) { return reinterpret_cast<HGLOBAL>(h); }

// Matches by substring without regard to case: "ADF Duplex" and "Automatic Document Feeder" count,
// "Flatbed" does not.
bool IsFeeder(const std::string& s) {
  const std::string l = Lower(s);
  return l.find("adf") != std::string::npos || l.find("feeder") != std::string::npos;
}

// Plays both the source manager and its one open source, so a single state number covers the two.
// The scan fields (FStarted, FEof, FP, FLinesDone) describe the current frame and are meaningful
// together: FP may be used while FStarted is set, and StopScan resets the other three.
class TSaneManager {
 public:
  TW_UINT16 Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                  TW_MEMREF pData);

 private:
  // Records the reason for the next status query. A later success does not clear it; reading it or
  // another failure does.
  TW_UINT16 Fail(TW_UINT16 cc) {
    FCond = cc;
    return TWRC_FAILURE;
  }
  void ListDevices();
  TW_UINT16 OpenSource(TW_IDENTITY* id);
  void CloseSource();
  void StopScan();

  // Options by name; nullptr / -1 when the device has no active option of that name.
  int Find(const char* name, const SANE_Option_Descriptor** d = nullptr);
  bool GetNumber(const char* name, double& v);
  bool SetNumber(const char* name, double v);
  bool GetString(const char* name, std::string& v);
  bool SetString(const char* name, const std::string& v);
  bool SetText(const char* name, const std::string& v);  // any type, from text
  std::vector<std::string> Strings(const char* name);
  std::vector<int> PixelTypes();
  int CurrentPixelType();
  bool SetPixelType(int pt);
  bool SetDepth(int bits);

  TW_UINT16 Capability(TW_UINT16 MSG, TW_CAPABILITY* c);
  bool CapContainer(TW_UINT16 cap, TW_UINT16& conType, std::vector<uint8_t>& bytes);
  bool ResolutionContainer(TW_UINT16& conType, std::vector<uint8_t>& bytes);
  TW_UINT16 SetCapability(TW_CAPABILITY* c);
  TW_UINT16 Layout(TW_UINT16 MSG, TW_IMAGELAYOUT* l);
  bool Start();
  TW_UINT16 ImageInfo(TW_IMAGEINFO* i);
  // Reads up to n bytes of the current frame; false on a device error
  // (Status tells which). Eof is set at the frame's end.
  bool ReadBytes(uint8_t* dst, size_t n, size_t& got, bool& eof, SANE_Status& status);
  TW_UINT16 MemXfer(TW_IMAGEMEMXFER* x);
  TW_UINT16 NativeXfer(TW_HANDLE* h);
  TW_UINT16 EndXfer(TW_PENDINGXFERS* p);

  TSaneLib FLib;
  // Runs parallel to FDevices: entry i has Id i + 1, and FDevices[i] is the name SANE opens it by.
  std::vector<TW_IDENTITY> FIds;
  std::vector<std::string> FDevices;
  size_t FEnum = 0;
  // Goes from 1 straight to 3 when the manager opens; state 2 is not used.
  int FState = 1;
  // Index into FIds and FDevices, -1 while no source is open.
  int FOpen = -1;
  SANE_Handle FH = nullptr;
  TW_UINT16 FCond = TWCC_SUCCESS;
  // Kept for answering the capability. The transfer made depends on which call arrives, not on
  // this value.
  TW_UINT16 FXferMech = TWSX_NATIVE;
  // Transfer ready has been announced since the source was enabled, so the next event in state 5
  // becomes a close request.
  bool FSignalled = false;
  // Set when a scan fails, with the same effect on the next event in state 5.
  bool FCloseNext = false;
  bool FStarted = false;
  // Outlives one ReadBytes call, so that sane_read is not called again after the frame has ended.
  bool FEof = false;
  // Resolution read just before the scan started; it stays in use for the later sheets of a feeder
  // run.
  double FRes = 0;
  SANE_Parameters FP{};
  // Rows already delivered: the next strip's YOffset, and the measure by which EndXfer judges the
  // page complete.
  int FLinesDone = 0;
};

// Never destroyed: libsane stays mapped to the end of the process (see TSaneLib).
TSaneManager& Manager() {
  static TSaneManager& m = *new TSaneManager;
  return m;
}

// Rebuilds both lists from a fresh query. On failure they stay empty and callers see no sources.
// Names are copied because the array belongs to libsane and is good only until the next query.
void TSaneManager::ListDevices() {
  FIds.clear();
  FDevices.clear();
  const SANE_Device** list = nullptr;
  // SANE_TRUE limits the query to devices attached to this machine.
  if (FLib.get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return;
  std::vector<const SANE_Device*> devs;
  for (int i = 0; list[i] && i < kMaxListItems; ++i)
    if (list[i]->name) devs.push_back(list[i]);
  auto base = [](const SANE_Device* d) {
    std::string v = d->vendor ? d->vendor : "", m = d->model ? d->model : "";
    return v.empty() ? m : (m.empty() ? v : v + " " + m);
  };
  // OpenSource finds a device by its product name and takes the first match, so two equal names
  // would leave the second out of reach. Such devices, and those with neither vendor nor model,
  // get the SANE name added.
  for (size_t i = 0; i < devs.size(); ++i) {
    std::string name = base(devs[i]);
    bool shared = name.empty();
    for (size_t k = 0; k < devs.size(); ++k)
      if (k != i && base(devs[k]) == name) shared = true;
    if (shared) {
      // Keep the device name whole: it is what tells the two apart.
      const std::string tail = " (" + std::string(devs[i]->name) + ")";
      // Shares out the 33 bytes CopyName keeps. The device "test:0" gives a tail of 9 bytes,
      // leaving 24 for the model; a tail of 33 or more leaves none, and CopyName cuts its end.
      name = name.substr(0, tail.size() < 33 ? 33 - tail.size() : 0) + tail;
    }
    TW_IDENTITY id{};
    // Starts at 1 because Id 0 with an empty name means "whichever comes first" to OpenSource.
    id.Id = static_cast<TW_UINT32>(i + 1);
    id.Version.MajorNum = 1;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 9;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyName(id.Manufacturer, devs[i]->vendor ? devs[i]->vendor : "");
    CopyName(id.ProductFamily, devs[i]->name);
    CopyName(id.ProductName, name);
    FIds.push_back(id);
    FDevices.push_back(devs[i]->name);
  }
}

// Searches the descriptors anew on each call, since setting one option can activate others or
// change their limits. The descriptor handed back belongs to the backend, so callers use it at
// once and do not keep it.
int TSaneManager::Find(const char* name, const SANE_Option_Descriptor** d) {
  if (!FH) return -1;
  SANE_Int n = 0;
  // Option 0 holds the number of options, itself included, which is why the search starts at 1.
  if (FLib.control_option(FH, 0, SANE_ACTION_GET_VALUE, &n, nullptr) != SANE_STATUS_GOOD) return -1;
  n = std::clamp<SANE_Int>(n, 0, kMaxOptions);
  for (SANE_Int i = 1; i < n; ++i) {
    const SANE_Option_Descriptor* o = FLib.get_option_descriptor(FH, i);
    if (!o || !o->name || std::strcmp(o->name, name) != 0 || !SANE_OPTION_IS_ACTIVE(o->cap)) continue;
    if (o->size < 0 || o->size > kMaxOptionSize) return -1;
    if (d) *d = o;
    return i;
  }
  return -1;
}

// Reads the first word of an integer or fixed-point option. On failure v is left as it was, so
// callers preset the value they want to fall back on, such as a depth of 8.
bool TSaneManager::GetNumber(const char* name, double& v) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = Find(name, &d);
  if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < (SANE_Int)sizeof(SANE_Word))
    return false;
  // The backend writes d->size bytes, which for an array option is more than one word. The extra
  // word covers a size that is not a multiple of four: 6 bytes give two words.
  std::vector<SANE_Word> buf(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 1, 0);
  if (FLib.control_option(FH, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return false;
  // Fixed-point words carry 16 fraction bits: 4915200 is 75.0.
  v = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : buf[0];
  return true;
}

// Writes a single-word option; arrays are refused by the size test. The value is snapped to the
// option's step but not clamped to its range, which is left to the backend.
bool TSaneManager::SetNumber(const char* name, double v) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = Find(name, &d);
  if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size != (SANE_Int)sizeof(SANE_Word)) return false;
  // Values that went through fixed-point inches land on the option's steps.
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range && d->constraint.range->quant > 0) {
    const SANE_Range* r = d->constraint.range;
    auto val = [&](SANE_Word x) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(x) : static_cast<double>(x); };
    const double q = val(r->quant), lo = val(r->min);
    // Steps count from the minimum, not from zero. With minimum 50 and step 25, a request for 160
    // is 4.4 steps up, rounds to 4 and becomes 150.
    v = lo + std::round((v - lo) / q) * q;
  }
  SANE_Word w = 0;
  // The clamp keeps the value within what 16 integer bits can hold; beyond it the conversion would
  // overflow the word.
  if (d->type == SANE_TYPE_FIXED) w = SANE_FIX(std::clamp(v, -32767.0, 32767.0));
  else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_BOOL) w = static_cast<SANE_Word>(std::lround(std::clamp(v, -1e9, 1e9)));
  else return false;
  return FLib.control_option(FH, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

bool TSaneManager::GetString(const char* name, std::string& v) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = Find(name, &d);
  if (i < 0 || d->type != SANE_TYPE_STRING || d->size <= 0) return false;
  // One byte more than the option's size, cleared again after the read, so the text ends even if
  // the backend filled the buffer.
  std::vector<char> buf(static_cast<size_t>(d->size) + 1, 0);
  if (FLib.control_option(FH, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return false;
  buf.back() = 0;
  v = buf.data();
  return true;
}

// Text longer than the option is cut to leave room for its terminator. The buffer has the option's
// full size because a backend may write the value it really chose back into it.
bool TSaneManager::SetString(const char* name, const std::string& v) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = Find(name, &d);
  if (i < 0 || d->type != SANE_TYPE_STRING || d->size <= 0 || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
  std::vector<char> buf(static_cast<size_t>(d->size), 0);
  std::memcpy(buf.data(), v.data(), std::min(v.size(), buf.size() - 1));
  return FLib.control_option(FH, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
}

// Converts text to whatever type the option has. For a switch, words other than yes, true, 1 and
// on mean off. For a number the leading digits count, so "300dpi" sets 300 and "dpi" fails. A
// button is pressed whatever the text says.
bool TSaneManager::SetText(const char* name, const std::string& v) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = Find(name, &d);
  if (i < 0) return false;
  switch (d->type) {
    case SANE_TYPE_STRING: return SetString(name, v);
    case SANE_TYPE_BOOL: {
      const std::string l = Lower(v);
      return SetNumber(name, (l == "yes" || l == "true" || l == "1" || l == "on") ? 1 : 0);
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      char* end = nullptr;
      const double x = std::strtod(v.c_str(), &end);
      return end && end != v.c_str() && SetNumber(name, x);
    }
    case SANE_TYPE_BUTTON:
      return FLib.control_option(FH, i, SANE_ACTION_SET_VALUE, nullptr, nullptr) == SANE_STATUS_GOOD;
    default: return false;
  }
}

// Returns an empty list when the option is missing, inactive or not limited to a list of strings;
// callers treat that as nothing to choose from.
std::vector<std::string> TSaneManager::Strings(const char* name) {
  std::vector<std::string> r;
  const SANE_Option_Descriptor* d = nullptr;
  if (Find(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list)
    return r;
  for (int k = 0; k < kMaxListItems && d->constraint.string_list[k]; ++k) r.push_back(d->constraint.string_list[k]);
  return r;
}

// Derives the pixel types from the words in the mode names. Modes "Lineart", "Gray" and "Color"
// give black and white, gray and RGB; a gray mode also yields black and white when the depth list
// contains 1.
std::vector<int> TSaneManager::PixelTypes() {
  std::vector<int> r;
  bool depth1 = false;
  const SANE_Option_Descriptor* d = nullptr;
  if (Find("depth", &d) >= 0 && d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
    // The first word of a SANE word list is its count, so the values run from 1 to n.
    const int n = std::clamp(d->constraint.word_list[0], 0, kMaxListItems);
    for (int k = 1; k <= n; ++k) depth1 = depth1 || d->constraint.word_list[k] == 1;
  }
  const std::vector<std::string> modes = Strings("mode");
  for (const std::string& m : modes) {
    const std::string l = Lower(m);
    if (l.find("lineart") != std::string::npos || l.find("binary") != std::string::npos) r.push_back(TWPT_BW);
    if (l.find("gray") != std::string::npos || l.find("grey") != std::string::npos) {
      r.push_back(TWPT_GRAY);
      if (depth1) r.push_back(TWPT_BW);
    }
    if (l.find("color") != std::string::npos || l.find("colour") != std::string::npos) r.push_back(TWPT_RGB);
  }
  // Black and white can turn up twice, from a line art mode and from gray at depth 1; unique needs
  // the equal values side by side.
  std::sort(r.begin(), r.end());
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

// Mirrors PixelTypes for the settings in force. Where the mode is missing or has an unknown name
// the depth decides, and a device without a depth option counts as 8 bits, hence gray.
int TSaneManager::CurrentPixelType() {
  std::string m;
  double depth = 8;
  GetNumber("depth", depth);
  if (!GetString("mode", m)) return depth == 1 ? TWPT_BW : TWPT_GRAY;
  const std::string l = Lower(m);
  if (l.find("lineart") != std::string::npos || l.find("binary") != std::string::npos) return TWPT_BW;
  if (l.find("color") != std::string::npos || l.find("colour") != std::string::npos) return TWPT_RGB;
  return depth == 1 ? TWPT_BW : TWPT_GRAY;
}

// Takes the first listed mode whose name contains a key word. A device without a mode list refuses
// the request.
bool TSaneManager::SetPixelType(int pt) {
  const std::vector<std::string> modes = Strings("mode");
  auto pick = [&](std::initializer_list<const char*> keys) -> std::string {
    for (const std::string& m : modes)
      for (const char* k : keys)
        if (Lower(m).find(k) != std::string::npos) return m;
    return "";
  };
  if (pt == TWPT_BW) {
    const std::string line = pick({"lineart", "binary"});
    if (!line.empty()) return SetString("mode", line);
    const std::string gray = pick({"gray", "grey"});
    // The mode is set before the depth, because a backend may offer the depth option in some modes
    // and not in others; SetNumber looks it up again after the switch.
    return !gray.empty() && SetString("mode", gray) && SetNumber("depth", 1);
  }
  // An unsupported pixel type ends as an empty name, which the next test turns into a refusal.
  const std::string m = pt == TWPT_GRAY ? pick({"gray", "grey"}) : pt == TWPT_RGB ? pick({"color", "colour"}) : "";
  if (m.empty() || !SetString("mode", m)) return false;
  double depth = 8;
  // A depth of 1 may remain from black and white made out of gray. Left in place, CurrentPixelType
  // would still report black and white after a switch to gray.
  if (GetNumber("depth", depth) && depth == 1) SetNumber("depth", 8);
  return true;
}

// Accepts bits per sample or per pixel: 8 and 24 both mean 8 per sample, 16 and 48 mean 16. It
// does not change the pixel type, so 1 is refused outside black and white and the larger depths
// are refused within it.
bool TSaneManager::SetDepth(int bits) {
  const int pt = CurrentPixelType();
  int want = 8;
  if (bits == 1) want = 1;
  else if (bits == 16 || bits == 48) want = 16;
  else if (bits != 8 && bits != 24) return false;
  if ((pt == TWPT_BW) != (want == 1)) return false;
  double cur = 0;
  // Without a depth to read, the device is taken to have one fixed depth: 1 in a line art mode,
  // otherwise 8. Asking for that succeeds without setting anything.
  if (!GetNumber("depth", cur)) return want == 8 || (want == 1 && pt == TWPT_BW);
  return cur == want || SetNumber("depth", want);
}

// Carries the option's own constraint over: a range becomes a range, a word list an enumeration,
// and anything else the current value alone. Both axes are answered from the one "resolution"
// option.
bool TSaneManager::ResolutionContainer(TW_UINT16& conType, std::vector<uint8_t>& bytes) {
  const SANE_Option_Descriptor* d = nullptr;
  double cur = 0;
  if (Find("resolution", &d) < 0 || !GetNumber("resolution", cur)) return false;
  auto val = [&](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w); };
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
    const SANE_Range* r = d->constraint.range;
    // A step of zero in SANE means there are no steps; the container needs one, so 1 is given.
    const double step = r->quant ? val(r->quant) : 1.0;
    conType = TWON_RANGE;
    bytes = TwRange(TWTY_FIX32, TwRawFix32(val(r->min)), TwRawFix32(val(r->max)), TwRawFix32(step), TwRawFix32(cur),
                    TwRawFix32(cur));
    return true;
  }
  if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
    const int n = std::clamp(d->constraint.word_list[0], 0, kMaxListItems);
    std::vector<TW_UINT32> items;
    // Stays 0, naming the first item, if the current value is not in the list.
    TW_UINT32 curIndex = 0;
    for (int k = 1; k <= n; ++k) {
      const double v = val(d->constraint.word_list[k]);
      if (v == cur) curIndex = static_cast<TW_UINT32>(items.size());
      items.push_back(TwRawFix32(v));
    }
    conType = TWON_ENUMERATION;
    bytes = TwEnumeration(TWTY_FIX32, items, curIndex, curIndex);
    return true;
  }
  conType = TWON_ONEVALUE;
  bytes = TwOneValue(TWTY_FIX32, TwRawFix32(cur));
  return true;
}

// Builds the answer to a get from the device's present options. False means the capability is not
// offered, and Capability reports it as unsupported.
bool TSaneManager::CapContainer(TW_UINT16 cap, TW_UINT16& conType, std::vector<uint8_t>& bytes) {
  conType = TWON_ONEVALUE;
  switch (cap) {
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION: return ResolutionContainer(conType, bytes);
    case ICAP_PIXELTYPE: {
      const std::vector<int> types = PixelTypes();
      if (types.empty()) return false;
      const int cur = CurrentPixelType();
      std::vector<TW_UINT32> items;
      TW_UINT32 ci = 0;
      for (int t : types) {
        if (t == cur) ci = static_cast<TW_UINT32>(items.size());
        items.push_back(static_cast<TW_UINT32>(t));
      }
      conType = TWON_ENUMERATION;
      bytes = TwEnumeration(TWTY_UINT16, items, ci, ci);
      return true;
    }
    case ICAP_BITDEPTH: {
      double depth = 8;
      GetNumber("depth", depth);
      // The clamp bounds a reported depth before the conversion to unsigned, which is undefined
      // for negative values.
      bytes = TwOneValue(TWTY_UINT16, static_cast<TW_UINT32>(std::clamp(depth, 1.0, 64.0)));
      return true;
    }
    // These three are fixed properties of the data delivered here; SetCapability accepts the same
    // values and refuses others.
    case ICAP_UNITS: bytes = TwOneValue(TWTY_UINT16, TWUN_INCHES); return true;
    case ICAP_PIXELFLAVOR: bytes = TwOneValue(TWTY_UINT16, TWPF_CHOCOLATE); return true;
    case ICAP_PLANARCHUNKY: bytes = TwOneValue(TWTY_UINT16, TWPC_CHUNKY); return true;
    case ICAP_XFERMECH:
      conType = TWON_ENUMERATION;
      // The first index is the current mechanism, the second the default: native, which OpenSource
      // also restores.
      bytes = TwEnumeration(TWTY_UINT16, {TWSX_NATIVE, TWSX_MEMORY}, FXferMech == TWSX_MEMORY ? 1 : 0, 0);
      return true;
    case CAP_INDICATORS: bytes = TwOneValue(TWTY_BOOL, 0xffff); return true;
    // Offered when at least one entry of the "source" list looks like a feeder; the value tells
    // whether the selected entry is one.
    case CAP_FEEDERENABLED: {
      std::string s;
      bool feeder = false;
      for (const std::string& v : Strings("source")) feeder = feeder || IsFeeder(v);
      if (!feeder) return false;
      bytes = TwOneValue(TWTY_BOOL, GetString("source", s) && IsFeeder(s) ? 0xffff : 0);
      return true;
    }
    case ICAP_PHYSICALWIDTH:
    case ICAP_PHYSICALHEIGHT: {
      const SANE_Option_Descriptor* d = nullptr;
      // The largest bottom-right corner stands for the bed size. Devices that measure in pixels
      // are left out, since the conversion to inches starts from millimetres.
      if (Find(cap == ICAP_PHYSICALWIDTH ? "br-x" : "br-y", &d) < 0 || d->unit != SANE_UNIT_MM ||
          d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range)
        return false;
      const SANE_Word mx = d->constraint.range->max;
      const double mm = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(mx) : mx;
      bytes = TwOneValue(TWTY_FIX32, TwRawFix32(mm / kMmPerInch));
      return true;
    }
    default: return false;
  }
}

// The value a set container asks for: the one value, the current item of
// an enumeration, or a range's current value.
bool WantedValue(const TW_CAPABILITY* c, double& v) {
  // The block's size goes to the reader with the pointer, because the container type is the
  // caller's word and has to fit the memory behind it.
  const size_t n = GlobalSize(H(c->hContainer));
  const void* p = GlobalLock(H(c->hContainer));
  TTwContainer k;
  const bool ok = TwReadContainer(p, n, c->ConType, k);
  GlobalUnlock(H(c->hContainer));
  if (!ok) return false;
  if (k.ConType == TWON_ONEVALUE) v = TwRawToDouble(k.ItemType, k.Items[0]);
  else if (k.ConType == TWON_ENUMERATION && k.CurrentValid()) v = TwRawToDouble(k.ItemType, k.Items[k.CurrentIndex]);
  else if (k.ConType == TWON_RANGE) v = TwRawToDouble(k.ItemType, k.Current);
  else return false;
  return true;
}

// Accepts changes in state 4 alone, before the source is enabled. The container is read before the
// capability is looked at, so an unreadable one reports a bad value even for an unsupported
// capability.
TW_UINT16 TSaneManager::SetCapability(TW_CAPABILITY* c) {
  if (FState != 4) return Fail(TWCC_SEQERROR);
  double v = 0;
  if (!WantedValue(c, v)) return Fail(TWCC_BADVALUE);
  bool ok = false;
  switch (c->Cap) {
    case ICAP_XRESOLUTION:
    // Both axes write the same option, so the one set last decides for both.
    case ICAP_YRESOLUTION: ok = v > 0 && SetNumber("resolution", v); break;
    case ICAP_PIXELTYPE: ok = SetPixelType(static_cast<int>(v)); break;
    case ICAP_BITDEPTH: ok = SetDepth(static_cast<int>(v)); break;
    case ICAP_UNITS: ok = v == TWUN_INCHES; break;
    case ICAP_PIXELFLAVOR: ok = v == TWPF_CHOCOLATE; break;
    case ICAP_PLANARCHUNKY: ok = v == TWPC_CHUNKY; break;
    case ICAP_XFERMECH:
      ok = v == TWSX_NATIVE || v == TWSX_MEMORY;
      if (ok) FXferMech = static_cast<TW_UINT16>(v);
      break;
    // Accepted and ignored, as there is no progress window to show or hide.
    case CAP_INDICATORS: ok = true; break;
    case CAP_FEEDERENABLED: {
      // Takes the first source of the wanted kind. From "Flatbed", "ADF Front" and "ADF Duplex",
      // true picks "ADF Front" and false picks "Flatbed"; if none fits, the set fails.
      const std::vector<std::string> src = Strings("source");
      for (const std::string& s : src)
        if (IsFeeder(s) == (v != 0)) {
          ok = SetString("source", s);
          break;
        }
      break;
    }
    default: return Fail(TWCC_CAPUNSUPPORTED);
  }
  return ok ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
}

// A get and a get-current return the same full container, so the caller reads the current item out
// of it. The new memory block passes to the caller, who frees it. On failure c is left unchanged.
TW_UINT16 TSaneManager::Capability(TW_UINT16 MSG, TW_CAPABILITY* c) {
  if (!c) return Fail(TWCC_BADVALUE);
  if (MSG == MSG_SET) return SetCapability(c);
  if (MSG != MSG_GET && MSG != MSG_GETCURRENT) return Fail(TWCC_CAPUNSUPPORTED);
  TW_UINT16 con = TWON_ONEVALUE;
  std::vector<uint8_t> bytes;
  if (!CapContainer(c->Cap, con, bytes)) return Fail(TWCC_CAPUNSUPPORTED);
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  if (!h) return Fail(TWCC_LOWMEMORY);
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  c->ConType = con;
  c->hContainer = reinterpret_cast<TW_HANDLE>(h);
  return TWRC_SUCCESS;
}

// Translates between a frame in inches and the four corner options. All four must exist in
// millimetres before one is read or written, so an unsuitable device is refused without being half
// set.
TW_UINT16 TSaneManager::Layout(TW_UINT16 MSG, TW_IMAGELAYOUT* l) {
  if (!l) return Fail(TWCC_BADVALUE);
  static const char* const names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
  for (const char* n : names) {
    const SANE_Option_Descriptor* d = nullptr;
    if (Find(n, &d) < 0 || d->unit != SANE_UNIT_MM) return Fail(TWCC_CAPUNSUPPORTED);
  }
  if (MSG == MSG_GET) {
    // Gathered here first, so that a failed read leaves the caller's structure untouched.
    double v[4];
    for (int i = 0; i < 4; ++i)
      if (!GetNumber(names[i], v[i])) return Fail(TWCC_BADVALUE);
    std::memset(l, 0, sizeof *l);
    l->Frame.Left = TwDoubleToFix32(v[0] / kMmPerInch);
    l->Frame.Top = TwDoubleToFix32(v[1] / kMmPerInch);
    l->Frame.Right = TwDoubleToFix32(v[2] / kMmPerInch);
    l->Frame.Bottom = TwDoubleToFix32(v[3] / kMmPerInch);
    l->DocumentNumber = l->PageNumber = l->FrameNumber = 1;
    return TWRC_SUCCESS;
  }
  if (MSG == MSG_SET) {
    if (FState != 4) return Fail(TWCC_SEQERROR);
    const double v[4] = {TwFix32ToDouble(l->Frame.Left), TwFix32ToDouble(l->Frame.Top),
                         TwFix32ToDouble(l->Frame.Right), TwFix32ToDouble(l->Frame.Bottom)};
    // An empty frame asks for nothing: the device keeps its area.
    if (!(v[2] > v[0] && v[3] > v[1])) return Fail(TWCC_BADVALUE);
    bool ok = true;
    // SetNumber stands before "&& ok" so that the remaining corners are still set after one fails.
    // A right edge of 8.5 inches is written as 215.9 mm, then snapped to the option's step.
    for (int i = 0; i < 4; ++i) ok = SetNumber(names[i], v[i] * kMmPerInch) && ok;
    return ok ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
  }
  return Fail(TWCC_BADVALUE);
}

// Ends the current frame on the device and forgets its progress. A repeated call does no harm
// because FStarted gates the cancel. FState is left to the caller.
void TSaneManager::StopScan() {
  if (FH && FStarted) FLib.cancel(FH);
  FStarted = false;
  FEof = false;
  FLinesDone = 0;
}

// Returns at once when a scan is running. That lets image info be asked twice for a page, and
// covers the feeder's next sheet, which EndXfer has already started.
bool TSaneManager::Start() {
  if (FStarted) return true;
  FLinesDone = 0;
  FEof = false;
  // Devices may refuse option reads while they scan: take the resolution now.
  FRes = 0;
  GetNumber("resolution", FRes);
  if (FLib.start(FH) != SANE_STATUS_GOOD) {
    // StopScan would do nothing here, as FStarted is not yet set, so the device is cancelled
    // directly.
    FLib.cancel(FH);
    return false;
  }
  FStarted = true;
  // Asked after sane_start because the parameters are just an estimate before it.
  if (FLib.get_parameters(FH, &FP) != SANE_STATUS_GOOD) {
    StopScan();
    return false;
  }
  return true;
}

// The first call for a page is what sets the scanner going. A failure leaves FState at 6, so the
// caller still has to end or reset the transfer; FCloseNext then turns the next event into a close
// request.
TW_UINT16 TSaneManager::ImageInfo(TW_IMAGEINFO* i) {
  if (!i || FState != 6) return Fail(TWCC_SEQERROR);
  if (!Start()) {
    FCloseNext = true;
    return Fail(TWCC_OPERATIONERROR);
  }
  std::memset(i, 0, sizeof *i);
  i->XResolution = i->YResolution = TwDoubleToFix32(FRes);
  const bool rgb = FP.format == SANE_FRAME_RGB;
  // The last condition requires a row to hold its pixels: 100 RGB pixels at 8 bits need 2400 bits,
  // so at least 300 bytes. The products are taken in 64 bits so they cannot overflow. NativeXfer
  // indexes rows by pixel count and relies on this having passed.
  if ((FP.format != SANE_FRAME_GRAY && !rgb) || (FP.depth != 1 && FP.depth != 8 && FP.depth != 16) ||
      (rgb && FP.depth == 1) || FP.lines <= 0 || FP.lines > kMaxLines || FP.pixels_per_line <= 0 ||
      FP.bytes_per_line <= 0 || FP.bytes_per_line > kMaxLineBytes ||
      static_cast<int64_t>(FP.bytes_per_line) * 8 <
          static_cast<int64_t>(FP.pixels_per_line) * FP.depth * (rgb ? 3 : 1)) {
    // Three-pass frames, unknown heights and odd depths are not offered.
    StopScan();
    FCloseNext = true;
    return Fail(TWCC_OPERATIONERROR);
  }
  i->ImageWidth = FP.pixels_per_line;
  i->ImageLength = FP.lines;
  i->SamplesPerPixel = rgb ? 3 : 1;
  // RGB at 8 bits fills three entries with 8 and gives 24 bits per pixel below.
  for (int k = 0; k < i->SamplesPerPixel; ++k) i->BitsPerSample[k] = static_cast<TW_INT16>(FP.depth);
  i->BitsPerPixel = static_cast<TW_INT16>(FP.depth * i->SamplesPerPixel);
  i->PixelType = static_cast<TW_INT16>(rgb ? TWPT_RGB : (FP.depth == 1 ? TWPT_BW : TWPT_GRAY));
  return TWRC_SUCCESS;
}

// Repeats sane_read until n bytes are in, since a backend may return fewer than asked. If the data
// ends exactly at n, eof stays false until a further call, so callers also count rows. After the
// end, it returns success with got at 0.
bool TSaneManager::ReadBytes(uint8_t* dst, size_t n, size_t& got, bool& eof, SANE_Status& status) {
  got = 0;
  eof = FEof;
  int idle = 0;
  while (got < n && !eof) {
    SANE_Int len = 0;
    // SANE lengths are signed ints, so a larger request is split.
    const SANE_Int want = static_cast<SANE_Int>(std::min<size_t>(n - got, INT_MAX));
    status = FLib.read(FH, dst + got, want, &len);
    if (status == SANE_STATUS_EOF) {
      eof = FEof = true;
      break;
    }
    if (status != SANE_STATUS_GOOD) return false;
    // A backend reporting more than it was given room for is not believed.
    if (len < 0 || len > want) {
      status = SANE_STATUS_IO_ERROR;
      return false;
    }
    got += static_cast<size_t>(len);
    if (len == 0 && ++idle > kMaxIdleReads) {
      status = SANE_STATUS_IO_ERROR;
      return false;
    }
  }
  status = SANE_STATUS_GOOD;
  return true;
}

// Delivers the next strip in whole rows. Image info must have started the scan, and the call
// repeats, going from state 6 to 7, until it answers TWRC_XFERDONE.
TW_UINT16 TSaneManager::MemXfer(TW_IMAGEMEMXFER* x) {
  if (!x || (FState != 6 && FState != 7) || !FStarted) return Fail(TWCC_SEQERROR);
  const auto bpl = static_cast<uint32_t>(FP.bytes_per_line);
  // Whole rows that fit: a 65536-byte buffer with 2550-byte rows takes 25. A buffer smaller than
  // one row is refused before anything is read.
  const uint32_t fit = x->Memory.Length / bpl;
  if (fit == 0) return Fail(TWCC_BADVALUE);
  const uint32_t rows = std::min<uint32_t>(fit, static_cast<uint32_t>(FP.lines - FLinesDone));
  const bool handle = (x->Memory.Flags & TWMF_HANDLE) != 0;
  // With the handle flag TheMem is a global memory handle that must be locked, and unlocked on
  // each way out; otherwise it is the address itself.
  auto* dst = static_cast<uint8_t*>(handle ? GlobalLock(H(x->Memory.TheMem)) : x->Memory.TheMem);
  if (!dst) return Fail(TWCC_BADVALUE);
  // The row count was derived from the stated Length, so the block must really be that large
  // before the scanner writes into it.
  if (handle && GlobalSize(H(x->Memory.TheMem)) < x->Memory.Length) {
    GlobalUnlock(H(x->Memory.TheMem));
    return Fail(TWCC_BADVALUE);
  }
  size_t got = 0;
  bool eof = false;
  SANE_Status st = SANE_STATUS_GOOD;
  const bool ok = ReadBytes(dst, size_t(rows) * bpl, got, eof, st);
  // Rounds up, so a partial row counts as one: 5200 bytes at 2550 per row make 3 rows, of which
  // the last 2450 bytes are filled in below. This must come before the inversion, which turns that
  // fill white in black and white pages.
  const uint32_t done = static_cast<uint32_t>((got + bpl - 1) / bpl);
  if (ok && got % bpl) std::memset(dst + got, 0, bpl - got % bpl);  // a short last row
  // SANE marks black with a 1 bit, while the pixel flavour reported here has 0 as black.
  if (ok && FP.depth == 1)
    for (size_t k = 0; k < size_t(done) * bpl; ++k) dst[k] = static_cast<uint8_t>(~dst[k]);
  if (handle) GlobalUnlock(H(x->Memory.TheMem));
  // Entered on failure as well, so the caller closes the page with an end-transfer call in both
  // cases.
  FState = 7;
  if (!ok) {
    StopScan();
    FCloseNext = true;
    return st == SANE_STATUS_CANCELLED ? TWRC_CANCEL : Fail(TWCC_OPERATIONERROR);
  }
  x->Compression = 0;
  x->BytesPerRow = bpl;
  x->Columns = static_cast<TW_UINT32>(FP.pixels_per_line);
  x->Rows = done;
  x->XOffset = 0;
  x->YOffset = static_cast<TW_UINT32>(FLinesDone);
  x->BytesWritten = done * bpl;
  FLinesDone += static_cast<int>(done);
  // The row count ends the page without waiting for the end-of-frame status, which might come one
  // call later.
  return (FLinesDone >= FP.lines || eof) ? TWRC_XFERDONE : TWRC_SUCCESS;
}

// Reads the whole page into one packed bitmap: a 40-byte header, a palette for 1 and 8 bits, then
// the rows from top to bottom. Samples of 16 bits are reduced to 8. On success the caller owns the
// memory block.
TW_UINT16 TSaneManager::NativeXfer(TW_HANDLE* out) {
  if (!out || FState != 6 || !FStarted) return Fail(TWCC_SEQERROR);
  const bool rgb = FP.format == SANE_FRAME_RGB;
  const int bits = FP.depth == 1 ? 1 : (rgb ? 24 : 8);
  // Bitmap rows are padded to four bytes: 2550 pixels at 24 bits are 61200 bits, which round up to
  // 1913 words, or 7652 bytes.
  const uint64_t stride = ((uint64_t(FP.pixels_per_line) * bits + 31) / 32) * 4;
  const uint64_t colours = bits == 1 ? 2 : (bits == 8 ? 256 : 0);
  const uint64_t total = 40 + colours * 4 + stride * uint64_t(FP.lines);
  if (total > kMaxNativeBytes) return Fail(TWCC_LOWMEMORY);
  // GHND clears the block. The header fields not written below rely on that, among them
  // compression, where 0 means none, and rows missing from a short page stay zero.
  HGLOBAL g = GlobalAlloc(GHND, static_cast<size_t>(total));
  if (!g) return Fail(TWCC_LOWMEMORY);
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(p + at, &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(p + at, &v, 2); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(FP.pixels_per_line));
  put32(8, static_cast<uint32_t>(-FP.lines));  // top row first
  put16(12, 1);
  put16(14, static_cast<uint16_t>(bits));
  put32(20, static_cast<uint32_t>(stride * uint64_t(FP.lines)));
  put32(32, static_cast<uint32_t>(colours));
  for (uint64_t k = 0; k < colours; ++k) {
    // A gray ramp, or for 1 bit black at 0 and white at 1, which is why the bits are inverted when
    // copied.
    const auto v = static_cast<uint8_t>(bits == 1 ? (k ? 255 : 0) : k);
    p[40 + 4 * k] = p[41 + 4 * k] = p[42 + 4 * k] = v;
  }
  uint8_t* rows = p + 40 + colours * 4;
  std::vector<uint8_t> line(static_cast<size_t>(FP.bytes_per_line));
  bool ok = true;
  SANE_Status st = SANE_STATUS_GOOD;
  for (int y = 0; y < FP.lines && ok; ++y) {
    size_t got = 0;
    bool eof = false;
    ok = ReadBytes(line.data(), line.size(), got, eof, st);
    // No bytes means the frame ended exactly after the previous row.
    if (!ok || got == 0) break;
    uint8_t* d = rows + stride * uint64_t(y);
    const int w = FP.pixels_per_line;
    switch (FP.depth) {
      case 1:
        // Rounds up to whole bytes: 10 pixels take 2. Bytes beyond that in the scanner's row are
        // dropped.
        for (size_t k = 0; k < size_t((w + 7) / 8); ++k) d[k] = static_cast<uint8_t>(~line[k]);
        break;
      case 8:
        for (int i = 0; i < w; ++i) {
          if (rgb) {
            // SANE sends red, green, blue; the bitmap stores blue first.
            d[3 * i] = line[3 * i + 2];
            d[3 * i + 1] = line[3 * i + 1];
            d[3 * i + 2] = line[3 * i];
          } else {
            d[i] = line[i];
          }
        }
        break;
      case 16:  // samples in this platform's byte order: the high byte second
        for (int i = 0; i < w; ++i) {
          if (rgb) {
            // Six bytes per pixel, low byte first in each sample: blue's high byte is at 5,
            // green's at 3, red's at 1. A sample of 0xABCD becomes 0xAB.
            d[3 * i] = line[6 * i + 5];
            d[3 * i + 1] = line[6 * i + 3];
            d[3 * i + 2] = line[6 * i + 1];
          } else {
            d[i] = line[2 * i + 1];
          }
        }
        break;
    }
    if (eof) break;
  }
  GlobalUnlock(g);
  FState = 7;
  if (!ok) {
    // The block has not been handed out yet, so it is released here and the caller's handle stays
    // unset.
    GlobalFree(g);
    StopScan();
    FCloseNext = true;
    return st == SANE_STATUS_CANCELLED ? TWRC_CANCEL : Fail(TWCC_OPERATIONERROR);
  }
  // Counts the page as complete even if the frame ended early, so that EndXfer can move on to the
  // feeder's next sheet.
  FLinesDone = FP.lines;
  *out = reinterpret_cast<TW_HANDLE>(g);
  return TWRC_XFERDONE;
}

// Closes the page and says whether another follows. Count is 1 when the feeder has already started
// the next sheet, with the state back at 6; otherwise it is 0 and the state returns to 5.
TW_UINT16 TSaneManager::EndXfer(TW_PENDINGXFERS* p) {
  if (!p || (FState != 6 && FState != 7)) return Fail(TWCC_SEQERROR);
  p->Count = 0;
  p->EOJ = 0;
  const bool complete = FStarted && FLinesDone >= FP.lines;
  if (FStarted && !complete) StopScan();  // an unfinished page cannot be resumed
  std::string src;
  const bool feeder = GetString("source", src) && IsFeeder(src);
  if (complete && feeder) {
    // The next sheet: the feeder says whether there is one by starting it.
    FStarted = false;
    FLinesDone = 0;
    FEof = false;
    // Started without a cancel in between, which is how SANE keeps a feeder batch going. FStarted
    // then stays set, so the next image info call uses this frame and does not start another.
    if (FLib.start(FH) == SANE_STATUS_GOOD && FLib.get_parameters(FH, &FP) == SANE_STATUS_GOOD) {
      FStarted = true;
      p->Count = 1;
      FState = 6;
      return TWRC_SUCCESS;
    }
    // A failed start, including an empty feeder, ends the batch here with Count still 0.
    FLib.cancel(FH);
  } else {
    StopScan();
  }
  FState = 5;
  return TWRC_SUCCESS;
}

// Finds the device by product name; an empty name with Id 0 takes the first one. On success the
// caller's identity is replaced by the listed one, whose Id later calls must carry as their
// destination.
TW_UINT16 TSaneManager::OpenSource(TW_IDENTITY* id) {
  if (!id) return Fail(TWCC_BADVALUE);
  if (FState != 3) return Fail(TWCC_SEQERROR);
  // A caller may open by name without having listed the sources first.
  if (FIds.empty()) ListDevices();
  int found = -1;
  const std::string want = NameOf(id->ProductName);
  for (size_t i = 0; i < FIds.size() && found < 0; ++i)
    if ((want.empty() && id->Id == 0) || NameOf(FIds[i].ProductName) == want) found = static_cast<int>(i);
  if (found < 0) return Fail(TWCC_NODS);
  if (FLib.open(FDevices[static_cast<size_t>(found)].c_str(), &FH) != SANE_STATUS_GOOD) {
    FH = nullptr;
    return Fail(TWCC_OPERATIONERROR);
  }
  *id = FIds[static_cast<size_t>(found)];
  FOpen = found;
  FState = 4;
  FXferMech = TWSX_NATIVE;
  FStarted = FSignalled = FCloseNext = false;
  std::vector<std::pair<std::string, std::string>> opts;
  // Reads pairs such as "mode=Gray;resolution=300". Pieces without an equals sign or a name are
  // skipped, and a value may itself contain one, since the split is at the first.
  if (const char* env = std::getenv("VX_SANE_OPTIONS")) {
    std::string s = env;
    size_t at = 0;
    while (at <= s.size()) {
      const size_t end = std::min(s.find(';', at), s.size());
      const std::string item = s.substr(at, end - at);
      const size_t eq = item.find('=');
      if (eq != std::string::npos && eq > 0) opts.emplace_back(item.substr(0, eq), item.substr(eq + 1));
      at = end + 1;
    }
  }
  // Placed after the environment's pairs so that the program's value wins when both name the same
  // option.
  opts.insert(opts.end(), gExtra.begin(), gExtra.end());
  // Applied in the order given, which matters when one option activates another. An option the
  // device lacks or refuses does not stop the source from opening.
  for (const auto& [name, value] : opts) SetText(name.c_str(), value);
  return TWRC_SUCCESS;
}

// Cancels a running scan before closing the handle. Entry moves the state back to 3 afterwards.
void TSaneManager::CloseSource() {
  StopScan();
  if (FH) FLib.close(FH);
  FH = nullptr;
  FOpen = -1;
}

// A null destination addresses the manager, any other the open source. The origin is not used.
TW_UINT16 TSaneManager::Entry(TW_IDENTITY*, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                              TW_MEMREF pData) {
  // Handled ahead of the other checks so that it works in every state and for both destinations.
  // Reading the code resets it.
  if (DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET) {
    auto* st = static_cast<TW_STATUS*>(pData);
    if (!st) return TWRC_FAILURE;
    st->ConditionCode = FCond;
    st->Data = 0;
    FCond = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (!pDest) {
    if (DG != DG_CONTROL) return Fail(TWCC_BADVALUE);
    if (DAT == DAT_PARENT && MSG == MSG_OPENDSM) {
      if (FState != 1) return Fail(TWCC_SEQERROR);
      if (!FLib.Open()) return Fail(TWCC_BUMMER);
      // Drops the list of an earlier session, so that OpenSource queries the devices again.
      FIds.clear();
      FState = 3;
      return TWRC_SUCCESS;
    }
    if (DAT == DAT_PARENT && MSG == MSG_CLOSEDSM) {
      if (FState != 3) return Fail(TWCC_SEQERROR);
      FLib.Close();
      FState = 1;
      return TWRC_SUCCESS;
    }
    if (DAT == DAT_IDENTITY) {
      auto* id = static_cast<TW_IDENTITY*>(pData);
      if (!id || FState < 3) return Fail(TWCC_SEQERROR);
      switch (MSG) {
        // Lists the devices again, then falls through to hand out the first as a get-next would.
        case MSG_GETFIRST:
          ListDevices();
          FEnum = 0;
          [[fallthrough]];
        case MSG_GETNEXT:
          if (FEnum >= FIds.size()) return TWRC_ENDOFLIST;
          *id = FIds[FEnum++];
          return TWRC_SUCCESS;
        case MSG_USERSELECT:
          // No dialog of SANE's own: the first device is the choice.
          ListDevices();
          if (FIds.empty()) return Fail(TWCC_NODS);
          *id = FIds[0];
          return TWRC_SUCCESS;
        case MSG_OPENDS: return OpenSource(id);
        case MSG_CLOSEDS:
          if (FState != 4) return Fail(TWCC_SEQERROR);
          CloseSource();
          FState = 3;
          return TWRC_SUCCESS;
        default: return Fail(TWCC_BADVALUE);
      }
    }
    return Fail(TWCC_BADVALUE);
  }
  // FOpen is tested first because it indexes FIds; an identity other than the open source's is
  // refused.
  if (FOpen < 0 || pDest->Id != FIds[static_cast<size_t>(FOpen)].Id) return Fail(TWCC_BADDEST);
  if (DG == DG_CONTROL) {
    switch (DAT) {
      case DAT_CAPABILITY: return Capability(MSG, static_cast<TW_CAPABILITY*>(pData));
      case DAT_USERINTERFACE:
        // No window appears and nothing is scanned yet; enabling just lets the next event announce
        // a transfer.
        if (MSG == MSG_ENABLEDS) {
          if (FState != 4) return Fail(TWCC_SEQERROR);
          FState = 5;
          FSignalled = FCloseNext = false;
          return TWRC_SUCCESS;
        }
        if (MSG == MSG_DISABLEDS) {
          if (FState != 5) return Fail(TWCC_SEQERROR);
          StopScan();
          FState = 4;
          return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADVALUE);
      case DAT_EVENT: {
        auto* ev = static_cast<TW_EVENT*>(pData);
        if (MSG != MSG_PROCESSEVENT || !ev) return Fail(TWCC_BADVALUE);
        ev->TWMessage = MSG_NULL;
        // Outside state 5 there is nothing to announce, so the event is left to the application.
        if (FState != 5) return TWRC_NOTDSEVENT;
        // Without a dialog, a scan is asked for at once; once it has been
        // delivered or failed, the source asks to be closed.
        if (FSignalled || FCloseNext) {
          ev->TWMessage = MSG_CLOSEDSREQ;
          return TWRC_DSEVENT;
        }
        // The first event after enabling takes this path to state 6. Once EndXfer has brought the
        // state back to 5, the flag sends the next event to the close request above.
        FSignalled = true;
        ev->TWMessage = MSG_XFERREADY;
        FState = 6;
        return TWRC_DSEVENT;
      }
      case DAT_SETUPMEMXFER: {
        auto* m = static_cast<TW_SETUPMEMXFER*>(pData);
        if (!m) return Fail(TWCC_BADVALUE);
        // The row length is known once the scan has started; before that 4096 stands in, so a
        // caller wanting exact sizes asks after image info.
        const uint32_t line = FStarted ? static_cast<uint32_t>(FP.bytes_per_line) : 4096;
        m->MinBufSize = line;
        m->MaxBufSize = 1u << 26;
        // 64 rows, at most 1 MiB, but no less than one row: 7650-byte rows give 489600, and
        // 20000-byte rows are held to 1048576.
        m->Preferred = std::max<uint32_t>(line, std::min<uint32_t>(line * 64, 1u << 20));
        return TWRC_SUCCESS;
      }
      case DAT_PENDINGXFERS: {
        auto* p = static_cast<TW_PENDINGXFERS*>(pData);
        if (MSG == MSG_ENDXFER) return EndXfer(p);
        // Drops the remaining pages, cancelling a sheet that EndXfer or image info has already
        // started.
        if (MSG == MSG_RESET) {
          if (!p || FState != 6) return Fail(TWCC_SEQERROR);
          StopScan();
          p->Count = 0;
          FState = 5;
          return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADVALUE);
      }
      default: return Fail(TWCC_BADVALUE);
    }
  }
  if (DG == DG_IMAGE) {
    switch (DAT) {
      case DAT_IMAGEINFO: return ImageInfo(static_cast<TW_IMAGEINFO*>(pData));
      case DAT_IMAGELAYOUT: return Layout(MSG, static_cast<TW_IMAGELAYOUT*>(pData));
      case DAT_IMAGEMEMXFER: return MemXfer(static_cast<TW_IMAGEMEMXFER*>(pData));
      case DAT_IMAGENATIVEXFER: return NativeXfer(static_cast<TW_HANDLE*>(pData));
      default: return Fail(TWCC_BADVALUE);
    }
  }
  return Fail(TWCC_BADVALUE);
}

}  // namespace

bool SaneAvailable() { return SaneLibraryPresent(); }

TW_UINT16 SaneDSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                        TW_MEMREF pData) {
  return Manager().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
}

// Replaces the whole list; an empty one removes the earlier options. It takes effect at the next
// opening of a source.
void VXSaneSetExtraOptions(const std::vector<std::pair<std::string, std::string>>& Options) { gExtra = Options; }

}  // namespace vx
