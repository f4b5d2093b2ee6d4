// vexora draw: vector objects from the command line, drawn onto a picture
// through the vector view and burned into it, so the object layer can be
// used (and checked) from a shell.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <vexora/io/VexoraIO.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/vect/VexoraVect.h>
#include "tools/Commands.h"

namespace vx::tool {

namespace {

// Thrown for bad input to this command and caught in DrawMain, which prints msg and returns 2. It
// does not derive from std::exception, so the runtime_error thrown for file and display failures
// takes a separate path and returns 1.
struct DrawUsage {
  std::string msg;
};

struct TKindDef {
  const char* name;
  TVXVObjectKind kind;
  const char* args;
};

// Serves both the --list output and the lookup in AddObject, where names match exactly, so "line"
// is not LINE. A new row also needs its word count and positional arguments handled in AddObject.
const TKindDef kKinds[] = {
    {"LINE", vxkLINE, "x1 y1 x2 y2"},
    {"BOX", vxkBOX, "x1 y1 x2 y2"},
    {"ELLIPSE", vxkELLIPSE, "x1 y1 x2 y2"},
    {"ARC", vxkARC, "x1 y1 x2 y2 (from= to= in degrees, clockwise on screen from 3 o'clock)"},
    {"TEXT", vxkTEXT, "x y 'text' (the box fits the text unless box=X2,Y2)"},
    {"BITMAP", vxkBITMAP, "x1 y1 x2 y2 FILE"},
};

// The words accepted in these maps are repeated by hand in the text ListKinds prints; change both
// together.
const std::map<std::string, TPenStyle> kPenStyles = {
    {"solid", psSolid},           {"dash", psDash},   {"dot", psDot},
    {"dashdot", psDashDot},       {"dashdotdot", psDashDotDot},
    {"clear", psClear},           {"insideframe", psInsideFrame}};
const std::map<std::string, TBrushStyle> kBrushStyles = {
    {"solid", bsSolid},       {"clear", bsClear},           {"horizontal", bsHorizontal}, {"vertical", bsVertical},
    {"fdiagonal", bsFDiagonal}, {"bdiagonal", bsBDiagonal}, {"cross", bsCross},           {"diagcross", bsDiagCross}};
const std::map<std::string, TVXShape> kShapes = {{"none", vxsNONE}, {"in", vxsINARROW}, {"out", vxsOUTARROW}};
const std::map<std::string, TAlignment> kAligns = {
    {"left", TAlignment::taLeftJustify}, {"right", TAlignment::taRightJustify}, {"center", TAlignment::taCenter}};
const std::map<std::string, TColor> kColours = {
    {"black", clBlack}, {"white", clWhite}, {"red", clRed},      {"green", clGreen}, {"lime", clLime},
    {"blue", clBlue},   {"yellow", clYellow}, {"maroon", clMaroon}, {"gray", clGray}, {"navy", clNavy}};

void ListKinds() {
  std::printf("objects (one quoted argument each):\n");
  for (const auto& k : kKinds) std::printf("  %-8s %s [OPTION=VALUE]...\n", k.name, k.args);
  std::printf("options:\n"
              "  pen=COLOUR width=N style=solid|dash|dot|dashdot|dashdotdot|clear|insideframe\n"
              "  brush=COLOUR fill=solid|clear|horizontal|vertical|fdiagonal|bdiagonal|cross|diagcross\n"
              "  begin=none|in|out end=none|in|out shape=WxH          (lines)\n"
              "  from=DEG to=DEG                                      (arcs)\n"
              "  font=NAME height=N angle=DEG align=left|right|center bold italic underline box=X2,Y2  (texts)\n"
              "COLOUR is #RRGGBB, r,g,b or one of black white red green lime blue yellow maroon gray navy.\n"
              "Coordinates are picture pixels, both corners inclusive.\n"
              "--interactive line|box|ellipse|text|select|length opens a window on the picture: the\n"
              "mouse inserts (or selects and edits) objects, q ends and saves OUT with them burned in.\n");
}

// Splits one object argument into words; single or double quotes group.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  bool in = false, any = false;
  char q = 0;
  for (char c : s) {
    // Inside quotes only the matching quote character is special; blanks and the other quote are
    // kept as text.
    if (q) {
      if (c == q) q = 0;
      else cur += c;
    } else if (c == '\'' || c == '"') {
      q = c;
      // Remembers that a quote was seen, so '' yields an empty word instead of vanishing.
      any = true;
    } else if (c == ' ' || c == '\t') {
      if (in || any) out.push_back(cur);
      cur.clear();
      in = any = false;
      continue;
    } else {
      cur += c;
    }
    in = true;
  }
  // Still inside a quote at the end of the input: refuse it rather than guess where the word
  // stops.
  if (q) throw DrawUsage{"unclosed quote in \"" + s + "\""};
  if (in || any) out.push_back(cur);
  return out;
}

// Accepts a decimal integer only if the whole string is consumed: "12px" and "" are refused. The
// limit of one billion either way fits a 32-bit int, and values too big for strtol come back
// saturated and fail the same test.
int Int(const std::string& what, const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || v < -1000000000L || v > 1000000000L)
    throw DrawUsage{what + ": '" + s + "' is not an integer"};
  return static_cast<int>(v);
}

// Same whole-string rule as Int; the isfinite test also turns away "inf", "nan" and numbers that
// overflow a double.
double Real(const std::string& what, const std::string& s) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || !std::isfinite(v)) throw DrawUsage{what + ": '" + s + "' is not a number"};
  return v;
}

// Tries a listed name, then #RRGGBB, then decimal r,g,b. Red goes in the low byte of the result:
// #FF8000 gives 255 | 128 << 8, which is 0x0080FF.
TColor Colour(const std::string& what, const std::string& s) {
  if (auto it = kColours.find(s); it != kColours.end()) return it->second;
  unsigned r, g, b;
  // Catches trailing characters: sscanf fills it only if something follows the last number, which
  // makes the count 4 instead of 3.
  char tail;
  if (s.size() == 7 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3)
    return static_cast<TColor>(r | (g << 8) | (b << 16));
  if (std::sscanf(s.c_str(), "%u,%u,%u%c", &r, &g, &b, &tail) == 3 && r < 256 && g < 256 && b < 256)
    return static_cast<TColor>(r | (g << 8) | (b << 16));
  throw DrawUsage{what + ": '" + s + "' is not a colour"};
}

template <class T>
T Pick(const std::map<std::string, T>& m, const std::string& what, const std::string& s) {
  auto it = m.find(s);
  if (it == m.end()) throw DrawUsage{what + ": '" + s + "' is not one of the listed values"};
  return it->second;
}

// The reader signals failure through Aborting() rather than a return value, so that is tested
// along with an empty bitmap. Either one throws, and a returned bitmap therefore has content. The
// caller owns it.
std::unique_ptr<TBitmap> Load(const std::string& file) {
  auto b = std::make_unique<TBitmap>();
  TVexoraIO io;
  io.SetAttachedBitmap(b.get());
  io.LoadFromFile(file);
  if (io.Aborting() || b->Empty())
    throw std::runtime_error(file + ": " + (io.LastError().empty() ? "cannot be read" : io.LastError()));
  return b;
}

// Adds one object to the view.
void AddObject(TVexoraVect& v, const std::string& source) {
  std::vector<std::string> w = Words(source);
  if (w.empty()) throw DrawUsage{"empty object"};
  const TKindDef* def = nullptr;
  for (const auto& k : kKinds)
    if (w[0] == k.name) def = &k;
  if (!def) throw DrawUsage{"unknown object '" + w[0] + "' (see vexora draw --list)"};
  // Works on a copy of the view's template object, which supplies the value of each field no
  // option sets; the template itself stays unchanged.
  TVXVObject o = *v.GetObj(kObjTemplate);
  o.Kind = def->kind;
  o.PenColor = clBlack;
  std::string what = w[0];
  // Counts the kind word too: TEXT x y 'text' is 4, BITMAP with four coordinates and a file is 6,
  // the rest are 5. Options start at this index.
  size_t need = def->kind == vxkTEXT ? 4 : def->kind == vxkBITMAP ? 6 : 5;
  if (w.size() < need) throw DrawUsage{what + ": needs " + def->args};
  o.X1 = Int(what, w[1]);
  o.Y1 = Int(what, w[2]);
  std::string text, file;
  bool hasBox = false;
  if (def->kind == vxkTEXT) {
    text = w[3];
  } else {
    o.X2 = Int(what, w[3]);
    o.Y2 = Int(what, w[4]);
    if (def->kind == vxkBITMAP) file = w[5];
  }
  TFont font;
  font.FromLogFont(*o.Font);
  font.SetHeight(-16);
  // Options apply from left to right, so order can matter: brush=red turns a clear fill solid,
  // hence "brush=red fill=clear" ends clear while "fill=clear brush=red" ends solid.
  for (size_t i = need; i < w.size(); ++i) {
    std::string key = w[i], val;
    // Splits at the first '=' only, so a value may contain more of them. Flags such as bold have
    // no value, and val stays empty.
    if (size_t eq = key.find('='); eq != std::string::npos) {
      val = key.substr(eq + 1);
      key = key.substr(0, eq);
    }
    std::string ctx = what + " " + key;
    if (key == "pen") o.PenColor = Colour(ctx, val);
    else if (key == "width") o.PenWidth = std::max(1, Int(ctx, val));
    else if (key == "style") o.PenStyle = Pick(kPenStyles, ctx, val);
    else if (key == "brush") o.BrushColor = Colour(ctx, val), o.BrushStyle = o.BrushStyle == bsClear ? bsSolid : o.BrushStyle;
    else if (key == "fill") o.BrushStyle = Pick(kBrushStyles, ctx, val);
    else if (key == "begin") o.BeginShape = Pick(kShapes, ctx, val);
    else if (key == "end") o.EndShape = Pick(kShapes, ctx, val);
    else if (key == "shape") {
      int sw, sh;
      char tail;
      // A count of exactly 2 means nothing follows the height: 10x5 passes, 10x5px counts 3 and is
      // refused.
      if (std::sscanf(val.c_str(), "%dx%d%c", &sw, &sh, &tail) != 2 || sw < 0 || sh < 0 || sw > 100000 || sh > 100000)
        throw DrawUsage{ctx + ": needs WxH"};
      o.ShapeWidth = sw;
      o.ShapeHeight = sh;
    } else if (key == "from") o.StartAngle = Real(ctx, val) * std::numbers::pi / 180;
    else if (key == "to") o.EndAngle = Real(ctx, val) * std::numbers::pi / 180;
    else if (key == "font") font.SetName(val);
    else if (key == "height") font.SetHeight(Int(ctx, val));
    else if (key == "angle") font.SetEscapement(static_cast<int>(std::trunc(Real(ctx, val) * 10)));
    else if (key == "align") o.TextAlign = Pick(kAligns, ctx, val);
    else if (key == "bold") font.SetStyle(font.Style() | fsBold);
    else if (key == "italic") font.SetStyle(font.Style() | fsItalic);
    else if (key == "underline") font.SetStyle(font.Style() | fsUnderline);
    else if (key == "box") {
      int x2, y2;
      char tail;
      if (std::sscanf(val.c_str(), "%d,%d%c", &x2, &y2, &tail) != 2) throw DrawUsage{ctx + ": needs X2,Y2"};
      o.X2 = x2;
      o.Y2 = y2;
      // Tells the text branch below to keep this corner instead of measuring. For other kinds,
      // box= simply replaces the second corner given by position.
      hasBox = true;
    } else throw DrawUsage{what + ": unknown option '" + w[i] + "'"};
  }
  if (def->kind == vxkTEXT) {
    o.Text = text;
    TColor pen = o.PenColor;
    o.Font = font.ToLogFont();
    o.PenColor = pen;
    if (!hasBox) {
      // The 1x1 bitmap only provides a canvas to measure on. Measuring uses a copy of the font
      // with its angle set to 0, so the box has the size of the unrotated text: x 10 and a width
      // of 80 give X2 = 90.
      TBitmap scratch(1, 1);
      TFont flat;
      flat.Assign(&font);
      flat.SetEscapement(0);
      scratch.Canvas()->SetFont(&flat);
      TSize e = scratch.Canvas()->TextExtent(text);
      o.X2 = o.X1 + e.cx;
      o.Y2 = o.Y1 + e.cy;
    }
  }
  // The object must be in the view before its picture can be attached, because SetObjBitmap takes
  // the index returned here.
  int index = v.AddVObject(kObjRoot, o);
  if (def->kind == vxkBITMAP) {
    std::unique_ptr<TBitmap> pic = Load(file);
    // 24-bit and 1-bit pictures keep their format; others are converted to 24-bit first.
    if (pic->PixelFormat() != pf24bit && pic->PixelFormat() != pf1bit) pic->SetPixelFormat(pf24bit);
    v.SetObjBitmap(index, pic.get());
  }
}

const std::map<std::string, TVXMouseInteractVtItems> kModes = {
    {"line", miPutLine}, {"box", miPutBox}, {"ellipse", miPutEllipse}, {"text", miPutText},
    {"select", miObjectSelect}, {"length", miDragLen}};

// A window with the picture and its objects in a vector view: the mouse
// inserts or edits objects in the chosen mode; q (or the timer) ends it.
class TDrawWindow : public TComponent {
 public:
  // View is an output: the constructor creates the vector view and hands it back through the
  // reference. The view has the form as its owner and the form has this window, so the pointer is
  // good only while the window lives.
  TDrawWindow(TVexoraVect*& View, int W, int H) : TComponent(nullptr) {
    FForm = new TForm(this);
    FForm->SetBounds(40, 40, W, H);
    FForm->SetCaption("vexora draw");
    View = new TVexoraVect(FForm);
    View->SetBorderStyle(bsNone);
    View->SetParent(FForm);
    View->SetBounds(0, 0, W, H);
    View->SetBackGround(static_cast<TColor>(0x404040));
    View->OnKeyDown = TKeyEvent(this, &TDrawWindow::Key);
    FForm->SetActiveControl(View);
  }
  // Blocks in the message loop until Key or Quit terminates the application. Zero or a negative
  // time means no timer.
  void Run(int ExitAfterMs) {
    if (ExitAfterMs > 0) {
      auto* t = new TTimer(this);
      t->SetInterval(ExitAfterMs);
      t->SetOnTimer(TNotifyEvent(this, &TDrawWindow::Quit));
    }
    Application().Run(FForm);
  }

 private:
  void Key(TObject* Sender, int& K, TShiftState) {
    auto* v = static_cast<TVexoraVect*>(Sender);
    // q ends the session only while no object is being edited, so the letter can still be typed
    // into a text.
    if (K == 'Q' && v->EditedObject() < 0) Application().Terminate();
  }
  void Quit(TObject*) { Application().Terminate(); }
  TForm* FForm = nullptr;
};

}  // namespace

// Both modes share one path: load IN into a view, add the objects given as arguments, optionally
// let the user edit, burn the objects in and save OUT. Nothing is written if an earlier step
// throws.
int DrawMain(int argc, char** argv) {
  std::vector<std::string> args;
  std::string mode;
  int exitAfter = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Options may stand anywhere; what remains in args is IN, OUT, then one object per entry. An
    // option at the very end without its value is kept as an ordinary argument.
    if (a == "--interactive" && i + 1 < argc) mode = argv[++i];
    else if (a == "--exit-after" && i + 1 < argc) exitAfter = std::atoi(argv[++i]);
    else args.push_back(a);
  }
  if (args.size() == 1 && (args[0] == "--list" || args[0] == "--help" || args[0] == "-h")) {
    ListKinds();
    return 0;
  }
  try {
    if (args.size() < 2) throw DrawUsage{"needs IN OUT and objects (see vexora draw --list)"};
    // Checked before a display is sought, so a wrong mode word returns 2 even without one; it also
    // guarantees that kModes.at finds the mode later.
    if (!mode.empty() && !kModes.count(mode))
      throw DrawUsage{"--interactive takes line, box, ellipse, text, select or length"};
    // The backend is chosen before the first bitmap or view is created. Plain drawing runs
    // headless, and only interactive use needs DISPLAY and x11.
    if (mode.empty() ? !SelectBackend("headless") : (!std::getenv("DISPLAY") || !SelectBackend("x11")))
      throw std::runtime_error(mode.empty() ? "no window system" : "no display to open a window on");
    std::unique_ptr<TBitmap> pic = Load(args[0]);
    // Just one of window and own is filled, depending on the mode; view points at the vector view
    // in either case and owns nothing.
    std::unique_ptr<TDrawWindow> window;
    std::unique_ptr<TVexoraVect> own;
    TVexoraVect* view = nullptr;
    if (mode.empty()) {
      own = std::make_unique<TVexoraVect>(nullptr);
      view = own.get();
    } else {
      SetWindowClass("vexora", "Vexora");
      // Window size follows the picture within 64 to 1600 by 64 to 1000: a 3000x40 picture opens
      // at 1600x64. The picture itself is not scaled here.
      window = std::make_unique<TDrawWindow>(view, std::min(std::max(pic->Width(), 64), 1600),
                                             std::min(std::max(pic->Height(), 64), 1000));
    }
    TVexoraVect& v = *view;
    v.Bitmap()->Assign(pic.get());
    // Objects can have any RGB colour, so the background is made 24-bit before they are burned in;
    // the bitmap handed to the writer is thus 24-bit even when IN was not.
    if (v.Bitmap()->PixelFormat() != pf24bit) v.Bitmap()->SetPixelFormat(pf24bit);
    v.Update();
    for (size_t i = 2; i < args.size(); ++i) AddObject(v, args[i]);
    if (window) {
      // Sets the pen for objects inserted with the mouse; those from the command line already got
      // their own in AddObject.
      v.SetObjPenColor(kObjTemplate, clBlack);
      v.SetMouseInteractVt(MIV(kModes.at(mode)));
      window->Run(exitAfter);
      // Ends any unfinished mouse action and clears the selection before the objects are burned
      // in.
      v.CancelInteracts();
      v.UnSelAllObjects();
    }
    // Draws the objects into the view's bitmap, the one saved below; without this step OUT would
    // hold the picture alone.
    v.CopyObjectsToBack();
    TVexoraIO io;
    io.SetAttachedBitmap(v.Bitmap());
    io.SaveToFile(args[1]);
    if (io.Aborting())
      throw std::runtime_error(args[1] + ": " + (io.LastError().empty() ? "cannot be written" : io.LastError()));
    return 0;
  } catch (const DrawUsage& e) {
    std::fprintf(stderr, "vexora draw: %s\n", e.msg.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora draw: %s\n", e.what());
    return 1;
  }
}

}  // namespace vx::tool
