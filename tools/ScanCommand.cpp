// vexora scan: pages from a scanner source into one picture file, or into a
// multi-page TIFF written page by page (what came in before a Ctrl+C stays).
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/Commands.h"
#include <vexora/io/Twain.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/backend/scan/SaneTwain.h>
#include <vexora/platform/ui/Backend.h>

namespace vx::tool {

namespace {

// The signal handler only stores to this flag, which is about all a handler may do. PageBar,
// PageWriter and Poll read it and turn it into the abort flag that the acquisition checks.
volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }

// Returns 1, so a caller can report a failure and set its exit status in one expression.
int Say(const std::string& what) {
  std::fprintf(stderr, "vexora scan: %s\n", what.c_str());
  return 1;
}

// strtod stops at the first character it cannot use, so *end catches a tail as in "300dpi", and
// the range test is written as a negated "inside" so that NaN fails it too. An empty string needs
// its own test because strtod reads it as 0 with nothing left over. The message prints the bounds
// as ints, so pass whole numbers for lo and hi.
double Number(const std::string& opt, const std::string& v, double lo, double hi) {
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(v.c_str(), &end);
  if (v.empty() || *end || errno || !(d >= lo && d <= hi))
    throw UsageError{opt + ": '" + v + "' is not a number from " + std::to_string(int(lo)) + " to " +
                    std::to_string(int(hi))};
  return d;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
  // through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsTiffName(const std::string& f) {
  const std::string l = Lower(f);
  return l.size() > 4 && (l.ends_with(".tif") || l.ends_with(".tiff"));
}

// Pages are written with the pixels as scanned (as convert does): grey
// pages as 24-bit rather than through a palette, line art as 1 bit.
void Exact(TIOParamsVals& r) {
  if (r.BitsPerSample != 1 || r.SamplesPerPixel != 1) {
    r.BitsPerSample = 8;
    r.SamplesPerPixel = 3;
  }
}

// Pages and per cent on stderr while pages come in (a terminal only).
class PageBar : public TObject {
 public:
  PageBar() : tty_(isatty(2) != 0) {}
  ~PageBar() override { Done(); }
  // Works as the progress callback and as the place where an interrupt is noticed, so the flag is
  // checked before the terminal test; otherwise Ctrl+C would be missed when stderr is redirected.
  // The aborting pointer stays null for a one-page scan, where Poll sets the component's own flag
  // instead.
  void OnProgress(TObject*, int per) {
    // Ctrl+C lands here: the acquisition polls the flag after every strip.
    if (gInterrupted && aborting) *aborting = true;
    if (!tty_) return;
    per = per < 0 ? 0 : per > 100 ? 100 : per;
    // The bar has 30 cells: 50 per cent gives 15 marks cut from the string by %.*s and 15 blanks
    // from padding an empty string. The carriage return draws each state over the last one.
    const int filled = per * 30 / 100;
    std::fprintf(stderr, "\rpage %d [%.*s%*s] %3d%%", page, filled, "##############################", 30 - filled, "",
                 per);
    std::fflush(stderr);
    shown_ = true;
  }
  // Ends the bar's line so that the next message starts on a fresh one. Clearing shown_ makes a
  // second call harmless, which matters because the destructor calls it again.
  void Done() {
    if (shown_) std::fprintf(stderr, "\n");
    shown_ = false;
  }
  int page = 1;
  bool* aborting = nullptr;

 private:
  bool tty_;
  bool shown_ = false;
};

// Multi-page: each page is written when the next arrives (its record is
// filled only after the page's callback), the last one at the end.
class PageWriter : public TObject {
 public:
  PageWriter(const std::string& Out, int Limit, bool* Aborting, PageBar& Bar)
      : out_(Out), limit_(Limit), aborting_(Aborting), bar_(Bar) {
    io_.SetAttachedBitmap(&pending_);
  }
  void Page(TBitmap* Bitmap, TIOParamsVals*& Params) {
    // The held page has to be written before Assign replaces its pixels. With three pages, page 1
    // is written when page 2 arrives, page 2 when page 3 arrives, and page 3 by the Flush that
    // Scan calls after the acquisition.
    Flush();
    pending_.Assign(Bitmap);
    have_ = true;
    // Points the acquisition at the record of io_, so that what it fills in after this callback
    // returns is in place when the next Flush saves the page.
    Params = &io_.IOParams();
    ++received_;
    bar_.page = received_ + 1;
    // Reaching the limit stops the acquisition through the same flag as Ctrl+C. The page just
    // received stays held and is still written by the last Flush. A limit of 0 means no limit.
    if ((limit_ > 0 && received_ >= limit_) || gInterrupted) *aborting_ = true;
  }
  // Writes the page held back; false when the file could not be written.
  bool Flush() {
    // With nothing held, this just reports the result so far. Once a write has failed ok_ stays
    // false, so the final call also tells of an earlier failure.
    if (!have_) return ok_;
    have_ = false;
    Exact(io_.IOParams());
    // The index counts from 0: with two pages in the file, the next one goes in at index 2.
    io_.IOParams().TIFF_ImageIndex = written_;
    // The first page starts the file and later ones are inserted into it. SaveToFileTIFF shows
    // failure through Aborting, so the comma expression turns that into 1 or 0 and both branches
    // yield a page count. A count that did not grow is a failure.
    const int n = written_ == 0 ? (io_.SaveToFileTIFF(out_), io_.Aborting() ? 0 : 1) : io_.InsertToFileTIFF(out_);
    if (n <= written_ || io_.Aborting()) ok_ = false;
    else written_ = n;
    return ok_;
  }
  int Written() const { return written_; }

 private:
  std::string out_;
  int limit_;
  bool* aborting_;
  PageBar& bar_;
  TVexoraIO io_;
  TBitmap pending_;
  bool have_ = false;
  bool ok_ = true;
  int received_ = 0;
  int written_ = 0;
};

// A list with no items is shown as a range, such as "75..600 step 25 (now 300)", or as "-" when
// its maximum is not above zero. Otherwise the items are joined, as in "75,150,300 (now 150)".
std::string Describe(TVXDoubleList& l) {
  if (l.Count() == 0) {
    if (l.RangeMax() <= 0) return "-";
    char b[96];
    std::snprintf(b, sizeof b, "%g..%g step %g (now %g)", l.RangeMin(), l.RangeMax(), l.RangeStep(),
                  l.CurrentValue());
    return b;
  }
  std::string s;
  for (int i = 0; i < l.Count(); ++i) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%g", i ? "," : "", l.GetItem(i));
    s += b;
  }
  char b[32];
  std::snprintf(b, sizeof b, " (now %g)", l.CurrentValue());
  return s + b;
}

int List(TVXTWainParams& p) {
  const int n = p.GetSourceCount();
  if (n == 0) {
    std::printf("no scanner sources\n");
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    // The capability getters below take no index, so the source has to be selected before they are
    // read.
    p.SetSelectedSource(i);
    const TW_IDENTITY* id = p.GetSourceIdentity(i);
    std::string modes;
    TVXIntegerList& pt = p.GetPixelType();
    for (int k = 0; k < pt.Count(); ++k) {
      const int v = pt.GetItem(k);
      modes += std::string(k ? "," : "") + (v == 0 ? "lineart" : v == 1 ? "gray" : v == 2 ? "color" : "other");
    }
    std::printf("%d: %s\n", i, p.GetSourceName(i).c_str());
    if (id) std::printf("   device: %.33s\n", id->ProductFamily);
    std::printf("   resolution: %s\n", Describe(p.GetXResolution()).c_str());
    std::printf("   modes: %s\n", modes.empty() ? "-" : modes.c_str());
    // The physical size is in inches: a width of 8.5 prints as 215.9 mm.
    std::printf("   area: %.1f x %.1f mm\n", p.GetPhysicalWidth() * 25.4, p.GetPhysicalHeight() * 25.4);
    std::printf("   feeder: %s\n", p.GetFeederEnabled() ? "selected" : "no");
  }
  return 0;
}

// The source named on the command line: a device name exactly, else the
// first product name it begins.
bool Choose(TVXTWainParams& p, const std::string& name) {
  for (int i = 0; i < p.GetSourceCount(); ++i) {
    const TW_IDENTITY* id = p.GetSourceIdentity(i);
    // strnlen keeps the read inside the fixed-size field even if no terminator is found there. All
    // device names are tried before the looser product-name match, so an exact name wins whatever
    // its position.
    if (id && name == std::string(id->ProductFamily, strnlen(id->ProductFamily, sizeof id->ProductFamily))) {
      p.SetSelectedSource(i);
      return true;
    }
  }
  return p.SelectSourceByName(name);
}

// Arguments are parsed and checked before a backend or scanner is touched; mistakes there leave as
// UsageError, while later failures print a message and return 1. Without --pages, one page goes
// through TVexoraIO::Acquire and SaveToFile. With --pages, even --pages 1, VXTW_Acquire hands its
// pages to a PageWriter.
int Scan(const std::vector<std::string>& args) {
  std::string out, device, mode, source;
  double dpi = 0;
  int pages = 0;  // 0: one page, -1: all
  bool list = false, native = false;
  std::vector<double> area;
  std::vector<std::pair<std::string, std::string>> options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop continues after it. The reference a stays bound to the
    // option's own element, so error messages still name the option.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--list") list = true;
    else if (a == "--device") device = value();
    else if (a == "--dpi") dpi = Number(a, value(), 1, 100000);
    else if (a == "--mode") mode = value();
    else if (a == "--source") source = value();
    else if (a == "--native") native = true;
    else if (a == "--pages") {
      const std::string v = value();
      pages = v == "all" ? -1 : static_cast<int>(Number(a, v, 1, 100000));
    } else if (a == "--area") {
      // The added comma closes the last number like the others: "10,20,100,150" becomes four
      // pieces, each ended by a comma. An empty piece, as in "10,,5,5", is refused by Number.
      std::string v = value() + ",";
      for (size_t at = 0, c; (c = v.find(',', at)) != std::string::npos; at = c + 1)
        area.push_back(Number(a, v.substr(at, c - at), 0, 10000));
      if (area.size() != 4) throw UsageError{"--area takes X,Y,W,H in millimetres"};
    } else if (a == "--option") {
      const std::string v = value();
      // Splits at the first '=', so a value may contain more of them: "a=b=c" gives the name "a"
      // and the value "b=c". The value may be empty, the name may not.
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--option takes NAME=VALUE"};
      options.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (out.empty()) {
      out = a;
    } else {
      throw UsageError{"one output file only"};
    }
  }
  if (!mode.empty() && mode != "color" && mode != "gray" && mode != "lineart")
    throw UsageError{"--mode is color, gray or lineart"};
  if (!source.empty() && source != "flatbed" && source != "adf") throw UsageError{"--source is flatbed or adf"};
  if (!list && out.empty()) throw UsageError{"no output file given"};
  if (pages != 0 && !IsTiffName(out) && !list) throw UsageError{"--pages writes a multi-page TIFF (.tif)"};

  // No window is needed (the acquisition makes its own hidden one), so no
  // display either unless one is asked for.
  if (!std::getenv("VX_BACKEND")) SelectBackend("headless");
  VXSaneSetExtraOptions(options);
  TVexoraIO io;
  TBitmap bmp;
  io.SetAttachedBitmap(&bmp);
  TVXTWainParams& p = io.TWainParams();
  p.SetVisibleDialog(false);
  if (list) return List(p);
  if (p.GetSourceCount() == 0) return Say("no scanner sources");
  if (!device.empty() && !Choose(p, device)) return Say("no source named '" + device + "'");
  p.FillCapabilities();
  if (dpi > 0) {
    p.GetXResolution().SetCurrentValue(dpi);
    p.GetYResolution().SetCurrentValue(dpi);
  }
  // The same codes that List prints as lineart, gray and color. Settings that were not given are
  // left alone here.
  if (!mode.empty()) p.GetPixelType().SetCurrentValue(mode == "lineart" ? 0 : mode == "gray" ? 1 : 2);
  if (!source.empty()) p.SetFeederEnabled(source == "adf");
  if (!area.empty()) {
    // The frame takes edges in inches, in the order left, top, right, bottom, so width and height
    // are added to the corner first. An area of 10,20,100,150 mm has its right edge at 110 / 25.4
    // = 4.33 and its bottom at 170 / 25.4 = 6.69.
    p.SetAcquireFrame(0, area[0] / 25.4);
    p.SetAcquireFrame(1, area[1] / 25.4);
    p.SetAcquireFrame(2, (area[0] + area[2]) / 25.4);
    p.SetAcquireFrame(3, (area[1] + area[3]) / 25.4);
  }
  p.SetBufferedTransfer(!native);

  // Cleared before the handler goes in, so that a Ctrl+C arriving right after sigaction is not
  // wiped out. The previous handler is kept in old and put back before returning.
  gInterrupted = 0;
  struct sigaction sa {}, old {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old);
  PageBar bar;
  int status = 0;
  if (pages == 0) {
    // The component clears its flag as it starts: Ctrl+C reaches it through the bar.
    struct Poll : TObject {
      PageBar* bar;
      TVexoraIO* io;
      void OnProgress(TObject* s, int per) {
        if (gInterrupted) io->SetAborting(true);
        bar->OnProgress(s, per);
      }
    } poll;
    poll.bar = &bar;
    poll.io = &io;
    io.OnProgress = TProgressEvent(&poll, &Poll::OnProgress);
    const bool ok = io.Acquire();
    bar.Done();
    if (gInterrupted) status = Say("cancelled");
    else if (!ok) status = Say("no page was scanned" + (VXTW_LastError().Reason.empty() ? std::string() : ": " + VXTW_LastError().Reason));
    else {
      // Has to come before SaveToFile, which writes with the sample depth held in these
      // parameters.
      Exact(io.IOParams());
      io.SaveToFile(out);
      if (io.Aborting()) status = Say(out + ": " + (io.LastError().empty() ? "cannot be written" : io.LastError()));
    }
  } else {
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    pr.ProgressEvent = TProgressEvent(&bar, &PageBar::OnProgress);
    bar.aborting = &aborting;
    PageWriter w(out, pages > 0 ? pages : 0, &aborting, bar);
    const bool ok = VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&w, &PageWriter::Page), &p, nullptr, pr);
    // The last page is still held when the acquisition returns, after a Ctrl+C as well, so it is
    // written here before the counts below are read.
    const bool written = w.Flush();
    bar.Done();
    // A write failure is reported ahead of a cancel, and a cancel ahead of an empty scan, because
    // an interrupted run may also come back as not ok.
    if (!written) status = Say(out + ": cannot be written");
    else if (gInterrupted) status = Say("cancelled after " + std::to_string(w.Written()) + " page(s)");
    else if (!ok || w.Written() == 0) status = Say("no page was scanned");
    if (w.Written() > 0) std::fprintf(stderr, "vexora scan: %d page(s) in %s\n", w.Written(), out.c_str());
  }
  sigaction(SIGINT, &old, nullptr);
  return status;
}

}  // namespace

// Drops the word at argv[0], so argc must be at least 1.
int ScanMain(int argc, char** argv) { return Scan(std::vector<std::string>(argv + 1, argv + argc)); }

}  // namespace vx::tool
