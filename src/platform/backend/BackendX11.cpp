// The X11 window system: one X window per top-level form, frames shown with
// XPutImage, input translated into the control layer's raw events.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#include <vexora/platform/ui/Backend.h>

namespace vx {

namespace {

// Counts the zero bits below a colour mask: 0xFF0000 gives 16. The Mask test ends the loop for a
// zero mask, which gives 0.
int ShiftOf(unsigned long Mask) {
  int s = 0;
  while (Mask && !(Mask & 1)) {
    Mask >>= 1;
    ++s;
  }
  return s;
}

// Letters of either case map to the upper-case code, so 'a' and 'A' both give 65. Keysyms with no
// mapping give 0, which Poll takes as no key event.
int VirtualKey(KeySym k) {
  if (k >= XK_a && k <= XK_z) return static_cast<int>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<int>(k);
  if (k >= XK_0 && k <= XK_9) return static_cast<int>(k);
  if (k >= XK_F1 && k <= XK_F12) return VK_F1 + static_cast<int>(k - XK_F1);
  switch (k) {
    case XK_Left:
    case XK_KP_Left:
      return VK_LEFT;
    case XK_Right:
    case XK_KP_Right:
      return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up:
      return VK_UP;
    case XK_Down:
    case XK_KP_Down:
      return VK_DOWN;
    case XK_Prior:
    case XK_KP_Prior:
      return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
      return VK_NEXT;
    case XK_Home:
    case XK_KP_Home:
      return VK_HOME;
    case XK_End:
    case XK_KP_End:
      return VK_END;
    case XK_Escape:
      return VK_ESCAPE;
    case XK_Return:
    case XK_KP_Enter:
      return VK_RETURN;
    case XK_space:
      return VK_SPACE;
    case XK_Tab:
      return VK_TAB;
    case XK_BackSpace:
      return VK_BACK;
    case XK_Delete:
      return VK_DELETE;
    case XK_Insert:
      return VK_INSERT;
    case XK_KP_Add:
      return VK_ADD;
    case XK_KP_Subtract:
      return VK_SUBTRACT;
    // Both symbols give one code, so the key reads the same with or without Shift on layouts where
    // they share it.
    case XK_plus:
    case XK_equal:
      return VK_OEM_PLUS;
    case XK_minus:
      return VK_OEM_MINUS;
    case XK_Shift_L:
    case XK_Shift_R:
      return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
      return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
      return VK_MENU;
    default:
      return 0;
  }
}

// X reports the modifiers as they were just before the event, so the press of Shift itself arrives
// without ssShift. Mod1 is taken as Alt.
TShiftState ShiftOfState(unsigned State) {
  TShiftState s = 0;
  if (State & ShiftMask) s |= ssShift;
  if (State & ControlMask) s |= ssCtrl;
  if (State & Mod1Mask) s |= ssAlt;
  return s;
}

// Owns the display connection and everything created on it. FWindows maps handles to X windows and
// FByX maps them back; the two must be changed together, because Poll finds the target of an event
// through FByX.
class TX11Backend : public TBackend {
 public:
  explicit TX11Backend(Display* D) : FDpy(D) {
    FScreen = DefaultScreen(D);
    FVisual = DefaultVisual(D, FScreen);
    FDepth = DefaultDepth(D, FScreen);
    // False tells the server to create a missing atom, so later comparisons have a real value to
    // work with.
    FDelete = XInternAtom(D, "WM_DELETE_WINDOW", False);
    FClipboardAtom = XInternAtom(D, "CLIPBOARD", False);
    FTargets = XInternAtom(D, "TARGETS", False);
    FImageBmp = XInternAtom(D, "image/bmp", False);
    FStart = std::chrono::steady_clock::now();
  }
  ~TX11Backend() override {
    for (auto& [h, w] : FWindows) {
      if (w.Image) {
        // XDestroyImage would also free the pixel buffer, but that memory belongs to the Pixels
        // vector, so it is detached first.
        w.Image->data = nullptr;
        XDestroyImage(w.Image);
      }
      XFreeGC(FDpy, w.Gc);
      XDestroyWindow(FDpy, w.Win);
    }
    for (auto& [id, c] : FCursors) XFreeCursor(FDpy, c);
    if (FUtil) XDestroyWindow(FDpy, FUtil);
    // Closing comes last because the calls above still need the connection.
    XCloseDisplay(FDpy);
  }
  const char* Name() const override { return "x11"; }
  bool Windowed() const override { return true; }

  void CreateTopWindow(HWND Wnd, int X, int Y, int W, int H, const std::string& Title, bool Popup) override {
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(FDpy, FScreen);
    // Popups bypass the window manager, so they get no frame and stay at the position asked for.
    a.override_redirect = Popup ? True : False;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask | LeaveWindowMask;
    // X refuses a window with a zero width or height, so sizes below 1 are raised to 1.
    Window win = XCreateWindow(FDpy, RootWindow(FDpy, FScreen), X, Y, static_cast<unsigned>(W > 0 ? W : 1),
                               static_cast<unsigned>(H > 0 ? H : 1), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
    XSizeHints hints{};
    // Marks position and size as chosen by the user, which window managers tend to respect rather
    // than placing the window themselves.
    hints.flags = USPosition | USSize;
    hints.x = X;
    hints.y = Y;
    hints.width = W;
    hints.height = H;
    XSetWMNormalHints(FDpy, win, &hints);
    // Asks the window manager to send a message when the user closes the window instead of cutting
    // the connection. Poll turns that message into reClose.
    XSetWMProtocols(FDpy, win, &FDelete, 1);
    XStoreName(FDpy, win, Title.c_str());
    if (!WindowClassName().empty() || !WindowClassClass().empty()) {
      // XClassHint wants writable char pointers, hence the local copies. They only need to last
      // until XSetClassHint returns, as it stores the text in a window property.
      std::string name = WindowClassName(), cls = WindowClassClass();
      XClassHint ch{};
      ch.res_name = name.data();
      ch.res_class = cls.data();
      XSetClassHint(FDpy, win, &ch);
    }
    TWin& w = FWindows[Wnd];
    w.Win = win;
    w.Gc = XCreateGC(FDpy, win, 0, nullptr);
    w.W = W;
    w.H = H;
    FByX[win] = Wnd;
    // Xlib buffers requests; flushing makes the change visible without waiting for the next Poll.
    XFlush(FDpy);
  }
  void DestroyTopWindow(HWND Wnd) override {
    auto it = FWindows.find(Wnd);
    if (it == FWindows.end()) return;
    if (it->second.Image) {
      it->second.Image->data = nullptr;
      XDestroyImage(it->second.Image);
    }
    XFreeGC(FDpy, it->second.Gc);
    // Events for this window that are still queued no longer find a handle, so Poll drops them.
    FByX.erase(it->second.Win);
    XDestroyWindow(FDpy, it->second.Win);
    FWindows.erase(it);
    XFlush(FDpy);
  }
  void ShowTopWindow(HWND Wnd, bool Visible) override {
    auto it = FWindows.find(Wnd);
    if (it == FWindows.end()) return;
    if (Visible)
      XMapRaised(FDpy, it->second.Win);
    else
      XUnmapWindow(FDpy, it->second.Win);
    XFlush(FDpy);
  }
  void MoveTopWindow(HWND Wnd, int X, int Y, int W, int H) override {
    auto it = FWindows.find(Wnd);
    // A zero or negative size drops the whole request, including the move. Stored W and H are not
    // updated here, so the ConfigureNotify that follows a size change still differs from them and
    // produces a reResize.
    if (it == FWindows.end() || W <= 0 || H <= 0) return;
    XMoveResizeWindow(FDpy, it->second.Win, X, Y, static_cast<unsigned>(W), static_cast<unsigned>(H));
    XFlush(FDpy);
  }
  void SetTitle(HWND Wnd, const std::string& Title) override {
    auto it = FWindows.find(Wnd);
    if (it == FWindows.end()) return;
    XStoreName(FDpy, it->second.Win, Title.c_str());
    XFlush(FDpy);
  }
  void Present(HWND Wnd, const TBitmap& Frame) override {
    auto it = FWindows.find(Wnd);
    if (it == FWindows.end() || Frame.Empty()) return;
    TWin& w = it->second;
    int fw = Frame.Width(), fh = Frame.Height();
    // The image and its buffer are kept between frames and rebuilt only when the frame size
    // changes or an earlier creation failed.
    if (!w.Image || w.ImgW != fw || w.ImgH != fh) {
      if (w.Image) {
        w.Image->data = nullptr;
        XDestroyImage(w.Image);
      }
      // The image points straight into this vector, so the vector must get its final size before
      // XCreateImage and must not be reallocated while the image lives.
      w.Pixels.assign(static_cast<size_t>(fw) * fh, 0);
      w.Image = XCreateImage(FDpy, FVisual, static_cast<unsigned>(FDepth), ZPixmap, 0,
                             reinterpret_cast<char*>(w.Pixels.data()), static_cast<unsigned>(fw),
                             static_cast<unsigned>(fh), 32, fw * 4);
      w.ImgW = fw;
      w.ImgH = fh;
      if (!w.Image) return;
    }
    // The shifts come from the visual's masks, so both RGB and BGR channel orders work. Source
    // bytes are blue, green, red: 0x10, 0x20, 0x30 with red at bit 16, green at 8 and blue at 0
    // become 0x302010.
    int rs = ShiftOf(FVisual->red_mask), gs = ShiftOf(FVisual->green_mask), bs = ShiftOf(FVisual->blue_mask);
    for (int y = 0; y < fh; ++y) {
      const uint8_t* s = Frame.Scanline(y);
      uint32_t* d = w.Pixels.data() + static_cast<size_t>(y) * fw;
      for (int x = 0; x < fw; ++x, s += 3)
        d[x] = (static_cast<uint32_t>(s[2]) << rs) | (static_cast<uint32_t>(s[1]) << gs) |
               (static_cast<uint32_t>(s[0]) << bs);
    }
    XPutImage(FDpy, w.Win, w.Gc, w.Image, 0, 0, 0, 0, static_cast<unsigned>(fw), static_cast<unsigned>(fh));
    XFlush(FDpy);
  }
  void SetCursor(HWND Wnd, TCursor Id, const TCursorImage* Image) override {
    auto it = FWindows.find(Wnd);
    if (it == FWindows.end()) return;
    Cursor c = CursorFor(Id, Image);
    XDefineCursor(FDpy, it->second.Win, c);
    XFlush(FDpy);
  }
  void Poll(std::vector<TRawEvent>& Out, int TimeoutMs) override {
    // The Xlib queue is checked before sleeping, because select sees only the socket and would
    // wait although events had already been read from it. XPending also flushes pending output.
    if (!XPending(FDpy) && TimeoutMs > 0) {
      int fd = ConnectionNumber(FDpy);
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
      timeval tv{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
      select(fd + 1, &set, nullptr, nullptr, &tv);
    }
    while (XPending(FDpy)) {
      XEvent e;
      XNextEvent(FDpy, &e);
      // Selection events are addressed to FUtil, which has no entry in FByX, so they must be
      // handled before the lookup below discards them.
      if (e.type == SelectionRequest) {
        ServeSelection(e.xselectionrequest);
        continue;
      }
      if (e.type == SelectionClear) {
        // Another client has taken over the clipboard, so the picture is dropped.
        FClip.clear();
        continue;
      }
      auto h = FByX.find(e.xany.window);
      if (h == FByX.end()) continue;
      TRawEvent r;
      r.Window = h->second;
      switch (e.type) {
        case Expose:
          // One uncovering can send a run of Expose events; count is how many still follow, so
          // only the last asks for a repaint.
          if (e.xexpose.count == 0) {
            r.What = TRawEvent::reExpose;
            Out.push_back(r);
          }
          break;
        case ButtonPress:
        case ButtonRelease: {
          r.X = e.xbutton.x;
          r.Y = e.xbutton.y;
          r.Shift = ShiftOfState(e.xbutton.state);
          unsigned b = e.xbutton.button;
          // X reports wheel steps as buttons 4 (up) and 5 (down), each with a press and a release.
          // Only the press counts, otherwise one step would scroll twice.
          if (b == 4 || b == 5) {
            if (e.type == ButtonPress) {
              r.What = TRawEvent::reWheel;
              r.Delta = b == 4 ? 120 : -120;
              Out.push_back(r);
            }
            break;
          }
          // Higher buttons, such as horizontal wheel steps, are ignored; without this they would
          // be taken for the right button below.
          if (b > 3) break;
          r.Button = b == 1 ? mbLeft : b == 2 ? mbMiddle : mbRight;
          r.What = e.type == ButtonPress ? TRawEvent::reMouseDown : TRawEvent::reMouseUp;
          Out.push_back(r);
          break;
        }
        case MotionNotify:
          r.What = TRawEvent::reMouseMove;
          r.X = e.xmotion.x;
          r.Y = e.xmotion.y;
          r.Shift = ShiftOfState(e.xmotion.state);
          Out.push_back(r);
          break;
        case KeyPress:
        case KeyRelease: {
          char buf[8] = {};
          KeySym ks = 0;
          int n = XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
          r.Shift = ShiftOfState(e.xkey.state);
          r.Key = VirtualKey(ks);
          r.What = e.type == KeyPress ? TRawEvent::reKeyDown : TRawEvent::reKeyUp;
          // The key event goes out before its character: pressing 'a' gives reKeyDown with 65,
          // then reChar with 97.
          if (r.Key) Out.push_back(r);
          // Characters are code points: Latin-1 bytes are the same numbers, and
          // keysyms beyond Latin-1 carry theirs (0x01000000 + code point).
          int cp = 0;
          // Codes below 32 are not text: Ctrl+A yields byte 1 and so only a key event. A keysym of
          // 0x01000416 gives character 0x416.
          if (n == 1 && static_cast<unsigned char>(buf[0]) >= 32)
            cp = static_cast<unsigned char>(buf[0]);
          else if (ks >= 0x01000100 && ks <= 0x0110FFFF)
            cp = static_cast<int>(ks - 0x01000000);
          if (e.type == KeyPress && cp) {
            TRawEvent c = r;
            c.What = TRawEvent::reChar;
            c.Key = cp;
            Out.push_back(c);
          }
          break;
        }
        case ConfigureNotify: {
          TWin& w = FWindows[h->second];
          // ConfigureNotify also arrives for plain moves; comparing with the stored size lets only
          // real size changes through.
          if (e.xconfigure.width != w.W || e.xconfigure.height != w.H) {
            w.W = e.xconfigure.width;
            w.H = e.xconfigure.height;
            r.What = TRawEvent::reResize;
            r.X = e.xconfigure.x;
            r.Y = e.xconfigure.y;
            r.W = w.W;
            r.H = w.H;
            Out.push_back(r);
          }
          break;
        }
        case ClientMessage:
          // The window stays open here; it goes away only when DestroyTopWindow is called.
          if (static_cast<Atom>(e.xclient.data.l[0]) == FDelete) {
            r.What = TRawEvent::reClose;
            Out.push_back(r);
          }
          break;
        case LeaveNotify:
          r.What = TRawEvent::reLeave;
          Out.push_back(r);
          break;
        default:
          break;
      }
    }
  }
  // Milliseconds since the backend was built, from a clock that does not jump when the system time
  // is changed.
  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count());
  }
  TPoint PointerPos() override {
    Window root, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    // Asks the server and waits for the reply; the result is in root window coordinates, not
    // relative to a form.
    XQueryPointer(FDpy, RootWindow(FDpy, FScreen), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return TPoint{rx, ry};
  }

  // Other programs can paste the picture as a BMP file ("image/bmp").
  void OfferClipboard(const std::vector<uint8_t>& Dib) override {
    // The fields read below lie within the first 40 bytes, the size of the basic DIB header.
    if (Dib.size() < 40) return;
    auto u32 = [&](size_t o) {
      return static_cast<uint32_t>(Dib[o] | Dib[o + 1] << 8 | Dib[o + 2] << 16 | Dib[o + 3] << 24);
    };
    uint32_t hs = u32(0), bits = static_cast<uint32_t>(Dib[14] | Dib[15] << 8), comp = u32(16), used = u32(32);
    // Up to 8 bits per pixel a colour table of 4-byte entries follows the header. A used count of
    // 0 means the full table: 8 bits give 256 entries, or 1024 bytes.
    uint64_t pal = bits <= 8 ? (used ? used : (1u << bits)) * 4ull : 0;
    // Pixel data starts after the 14-byte file header, the DIB header and the palette. With a
    // 40-byte header, a 24-bit picture gives 54 and a full 8-bit one 1078.
    uint64_t off = 14ull + hs + pal + (comp == 3 ? 12 : 0);
    uint64_t size = 14ull + Dib.size();
    // The file header stores the size in 32 bits. A refused picture leaves the previous clipboard
    // content in place.
    if (hs < 40 || off > size || size > 0xFFFFFFFFull) return;
    FClip.assign(14, 0);
    FClip[0] = 'B';
    FClip[1] = 'M';
    // Writes file size at byte 2 and pixel offset at byte 10, lowest byte first as BMP requires;
    // the reserved bytes 6 to 9 stay zero.
    for (int i = 0; i < 4; ++i) {
      FClip[2 + i] = static_cast<uint8_t>(size >> (8 * i));
      FClip[10 + i] = static_cast<uint8_t>(off >> (8 * i));
    }
    FClip.insert(FClip.end(), Dib.begin(), Dib.end());
    // A selection must be owned by a window. This one is never mapped, is created at the first
    // offer and is reused after that, so the clipboard does not depend on a form staying open.
    if (!FUtil) FUtil = XCreateSimpleWindow(FDpy, RootWindow(FDpy, FScreen), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(FDpy, FClipboardAtom, FUtil, CurrentTime);
    XFlush(FDpy);
  }

 private:
  // Writes the data into a property on the requesting window, then reports with SelectionNotify.
  // The reply is sent on refusal too, with property None, so the requester is not left waiting.
  void ServeSelection(const XSelectionRequestEvent& R) {
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.display = R.display;
    n.requestor = R.requestor;
    n.selection = R.selection;
    n.target = R.target;
    n.time = R.time;
    n.property = None;
    // Older clients may leave the property unset; the selection convention is then to use the
    // target atom as its name.
    Atom prop = R.property != None ? R.property : R.target;
    // Larger pictures would need the incremental transfer; they are not offered.
    long maxUnits = XExtendedMaxRequestSize(FDpy) ? XExtendedMaxRequestSize(FDpy) : XMaxRequestSize(FDpy);
    // The maximum request is counted in 4-byte units, and 4096 bytes are held back for the request
    // itself: 65535 units allow 258044 bytes.
    size_t limit = static_cast<size_t>(maxUnits) * 4 - 4096;
    if (R.selection == FClipboardAtom && !FClip.empty()) {
      if (R.target == FTargets) {
        // Xlib expects format 32 data as an array of longs, which is what Atom values are, even
        // where a long has 64 bits.
        Atom list[2] = {FTargets, FImageBmp};
        XChangeProperty(FDpy, R.requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list),
                        2);
        n.property = prop;
      } else if (R.target == FImageBmp && FClip.size() <= limit) {
        XChangeProperty(FDpy, R.requestor, prop, FImageBmp, 8, PropModeReplace, FClip.data(),
                        static_cast<int>(FClip.size()));
        n.property = prop;
      }
    }
    XSendEvent(FDpy, R.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
    XFlush(FDpy);
  }

  // Image borrows the memory of Pixels. ImgW and ImgH describe that buffer, while W and H hold the
  // last known window size, and the two can differ until the next frame.
  struct TWin {
    Window Win = 0;
    GC Gc = nullptr;
    XImage* Image = nullptr;
    std::vector<uint32_t> Pixels;
    int ImgW = 0, ImgH = 0, W = 0, H = 0;
  };

  // Cursors are created once per Id and kept until the destructor frees them. The image is read
  // only on the first call for an Id; later calls return the cached cursor.
  Cursor CursorFor(TCursor Id, const TCursorImage* Image) {
    auto it = FCursors.find(Id);
    if (it != FCursors.end()) return it->second;
    Cursor c = 0;
    if (Id > 0 && Image) {
      // Bitmap rows are padded to whole bytes: 17 pixels take 3 bytes.
      int bw = (Image->Width + 7) / 8;
      std::vector<char> src(static_cast<size_t>(bw) * Image->Height, 0), mask(src.size(), 0);
      for (int y = 0; y < Image->Height; ++y)
        for (int x = 0; x < Image->Width; ++x) {
          uint8_t v = Image->Cell(x, y);
          if (!v) continue;
          size_t i = static_cast<size_t>(y) * bw + x / 8;
          char bit = static_cast<char>(1 << (x & 7));  // bitmap data is least significant bit first
          mask[i] |= bit;
          // Cell value 0 is transparent, as neither bit is set. Value 2 sets only the mask and
          // shows the white background; other values set both bits and show black.
          if (v != 2) src[i] |= bit;
        }
      Window root = RootWindow(FDpy, FScreen);
      Pixmap ps = XCreateBitmapFromData(FDpy, root, src.data(), static_cast<unsigned>(Image->Width),
                                        static_cast<unsigned>(Image->Height));
      Pixmap pm = XCreateBitmapFromData(FDpy, root, mask.data(), static_cast<unsigned>(Image->Width),
                                        static_cast<unsigned>(Image->Height));
      XColor black{}, white{};
      white.red = white.green = white.blue = 0xFFFF;
      c = XCreatePixmapCursor(FDpy, ps, pm, &black, &white, static_cast<unsigned>(Image->HotX),
                              static_cast<unsigned>(Image->HotY));
      // The server allows the pixmaps to be freed as soon as the cursor has been made from them.
      XFreePixmap(FDpy, ps);
      XFreePixmap(FDpy, pm);
    } else {
      // Ids without a case below keep the ordinary arrow, as does a positive Id that comes without
      // an image.
      unsigned shape = XC_left_ptr;
      switch (Id) {
        case crCross:
          shape = XC_crosshair;
          break;
        case crIBeam:
          shape = XC_xterm;
          break;
        case crSizeNS:
          shape = XC_sb_v_double_arrow;
          break;
        case crSizeWE:
          shape = XC_sb_h_double_arrow;
          break;
        case crSizeNWSE:
          shape = XC_bottom_right_corner;
          break;
        case crSizeNESW:
          shape = XC_bottom_left_corner;
          break;
        case crHourGlass:
          shape = XC_watch;
          break;
        case crHandPoint:
          shape = XC_hand2;
          break;
        case crSizeAll:
          shape = XC_fleur;
          break;
        default:
          break;
      }
      c = XCreateFontCursor(FDpy, shape);
    }
    FCursors[Id] = c;
    return c;
  }

  Display* FDpy;
  int FScreen = 0;
  Visual* FVisual = nullptr;
  int FDepth = 24;
  Atom FDelete = 0;
  Atom FClipboardAtom = 0, FTargets = 0, FImageBmp = 0;
  Window FUtil = 0;
  // A complete BMP file, header included; empty means there is nothing to offer.
  std::vector<uint8_t> FClip;
  std::chrono::steady_clock::time_point FStart;
  std::map<HWND, TWin> FWindows;
  std::map<Window, HWND> FByX;
  std::map<TCursor, Cursor> FCursors;
};

}  // namespace

std::unique_ptr<TBackend> MakeX11Backend() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  // Present writes 8 bits per channel into 32-bit pixels, so shallower displays are turned down.
  // The connection must be closed here, since no backend takes ownership of it.
  if (DefaultDepth(d, DefaultScreen(d)) < 24) {
    XCloseDisplay(d);
    return nullptr;
  }
  return std::make_unique<TX11Backend>(d);
}

namespace {
// DISPLAY may name a server that is not running, so the probe really connects and then closes the
// connection again.
bool X11DisplayReachable() {
  if (!std::getenv("DISPLAY")) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

}  // namespace

}  // namespace vx

// Linking this component registers the backend; the CMake package and the
// pkg-config file name this symbol as undefined so that a static link pulls
// the component in without the application calling anything.
extern "C" {
__attribute__((visibility("default"))) int vx_backend_x11_anchor = 0;
}
namespace {
// The comma expression runs the registration during static initialization and yields true for the
// constant, so "x11" can be selected by name once main starts.
const bool kX11Registered = (vx::RegisterBackendFactory("x11", vx::MakeX11Backend, vx::X11DisplayReachable), true);
}
