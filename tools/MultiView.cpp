// The many-picture side of `vexora view`: animated GIFs and AVI videos play
// with their delays (Space pauses, ',' and '.' step frames), multi-page TIFFs
// page with PageUp/PageDown, and a thumbnail grid (--thumbs, a folder, or
// many files) loads each thumbnail only when it is visible; Enter opens the
// selected picture and Esc goes back to the grid.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/avi/AviFile.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/views/VexoraView.h>
#include "tools/Commands.h"

namespace vx::tool {

namespace {

namespace fs = std::filesystem;

// The three bytes are equal, so the order of the colour channels does not matter here.
constexpr TColor kGrey = static_cast<TColor>(0x404040);
constexpr size_t kGridFrom = 9;  // this many files or more open as a grid


// Compares the extension in lower case, so "A.PNG" counts. It filters the contents of folders; a
// file named directly is kept whatever its extension.
bool IsPictureName(const std::string& Name) {
  static const char* kExts[] = {".bmp", ".dib", ".jpg", ".jpeg", ".png", ".gif", ".tif",
                                ".tiff", ".pcx", ".ico", ".cur", ".avi"};
  std::string e = algo::LowerFileExt(Name);
  for (const char* k : kExts)
    if (e == k) return true;
  return false;
}

}  // namespace

// Tells whether a file needs the player. The result is at least 1: a file that cannot be opened or
// indexed counts as a single picture, and the error is left for the real load to report.
int PictureFrames(const std::string& Name) {
  std::string e = algo::LowerFileExt(Name);
  try {
    // The file is not opened: 2 just stands for more than one, so this is no frame count to rely
    // on.
    if (e == ".avi") return 2;
    if (e == ".gif") {
      TFileStream f(Name, fmOpenRead);
      TGifFrameIndex ix;
      return IndexGifStream(&f, ix) ? std::max(ix.Count(), 1) : 1;
    }
    if (e == ".tif" || e == ".tiff") {
      TFileStream f(Name, fmOpenRead);
      return std::max(algo::EnumTIFFImStream(&f), 1);
    }
  } catch (...) {
  }
  return 1;
}

namespace {

int FramesOf(const std::string& Name) { return PictureFrames(Name); }

// GIF frames are stored as the parts that change: lay each over the one
// before on the logical screen, so that playing shows whole pictures.
void ComposeGifFrames(TVexoraMView* V, TVexoraMIO* M) {
  const int n = V->GetImageCount();
  if (n == 0 || !M->Params(0)) return;
  // Starts from the logical screen size and grows it to hold frames that reach beyond it: on a
  // screen 100 wide, a frame 20 wide at x 90 makes it 110. All sizes are read before the loop
  // below replaces the frames with full screens.
  int sw = std::max(M->Params(0)->GIF_WinWidth, 1), sh = std::max(M->Params(0)->GIF_WinHeight, 1);
  for (int i = 0; i < n; ++i) {
    const TIOParamsVals* p = M->Params(i);
    sw = std::max(sw, p->GIF_XPos + V->GetImageWidth(i));
    sh = std::max(sh, p->GIF_YPos + V->GetImageHeight(i));
  }
  // Above 67108864 pixels, the area of 8192 by 8192, the frames stay as they were stored.
  if (static_cast<int64_t>(sw) * sh > (int64_t(1) << 26)) return;
  // One bitmap serves all frames and is not cleared between them, so each frame keeps what the
  // earlier ones drew.
  TBitmap screen(sw, sh, pf24bit);
  screen.Fill(TRGB2TColor(M->Params(0)->GIF_Background));
  for (int i = 0; i < n; ++i) {
    const TIOParamsVals* p = M->Params(i);
    TBitmap* f = V->GetBitmap(i);
    if (!f) continue;
    // Other formats are converted in a copy, which leaves the view's own bitmap as it is and lets
    // the pixels be compared with a 24-bit transparent colour.
    TBitmap wide;
    TBitmap* src = f;
    if (f->PixelFormat() != pf24bit) {
      wide.Assign(f);
      wide.SetPixelFormat(pf24bit);
      src = &wide;
    }
    const TColor transp = TRGB2TColor(p->GIF_TranspColor);
    for (int y = 0; y < src->Height() && p->GIF_YPos + y < sh; ++y)
      for (int x = 0; x < src->Width() && p->GIF_XPos + x < sw; ++x) {
        TColor c = src->GetPixel(x, y);
        // A transparent pixel is skipped, so the one from the frames before shows through.
        if (!(p->GIF_FlagTranspColor && c == transp)) screen.SetPixel(p->GIF_XPos + x, p->GIF_YPos + y, c);
      }
    // The bitmap from GetBitmap is given back before the image is replaced; f must not be used
    // after this.
    V->ReleaseBitmap(i);
    V->SetImageNU(i, &screen);
  }
}

// The window behind the multi-picture view. It shows one of three controls: the grid, the player
// for files with several frames, or the single view. Open leads from the grid to one of the other
// two and Back returns. The player and the single view are made at first use together with their
// I/O components, so a null pointer means not made yet.
class TMultiViewer : public TComponent {
 public:
  TMultiViewer(std::vector<std::string> Files, int W, int H, bool Grid) : FFiles(std::move(Files)) {
    FForm = new TForm(this);
    FForm->SetBounds(40, 40, W, H);
    FForm->OnResize = TNotifyEvent(this, &TMultiViewer::Resized);
    if (Grid) {
      FGrid = new TVexoraMView(FForm);
      FGrid->SetBorderStyle(bsNone);
      FGrid->SetParent(FForm);
      FGrid->SetBounds(0, 0, W, H);
      FGrid->SetBackGround(kGrey);
      FGrid->SetStoreType(vxtThumb);
      FGrid->SetThumbWidth(160);
      FGrid->SetThumbHeight(120);
      FGrid->SetHorizBorder(8);
      FGrid->SetVertBorder(8);
      FGrid->SetGridWidth(-1);
      FGrid->SetScrollBars(ssVertical);
      FGrid->SetMouseInteract(MMI(mmiSelect));
      FGrid->OnKeyDown = TKeyEvent(this, &TMultiViewer::GridKey);
      FGrid->OnDblClick = TNotifyEvent(this, &TMultiViewer::GridOpen);
      FGrid->OnImageSelect = TVXImageSelectEvent(this, &TMultiViewer::GridSelected);
      // Painting stays locked while the items are added; the first Update comes in Run.
      FGrid->LockPaint();
      FGrid->OnImageIDRequest = TVXImageIDRequestEvent(this, &TMultiViewer::VideoThumb);
      for (const std::string& f : FFiles) {
        // Items are appended in the order of FFiles to an empty view, so an item's index is also
        // its file's index. GridOpen, Title and VideoThumb depend on that.
        int i = FGrid->AppendImage();
        // Videos show their first frame, which the I/O component cannot read.
        if (algo::LowerFileExt(f) == ".avi") FGrid->SetImageID(i, i);
        else FGrid->SetImageFileName(i, f);
        FGrid->SetImageBackground(i, kGrey);
      }
      FGrid->NPUnLockPaint();
      FGrid->SetSelectedItem(0);
    }
  }

  // Blocks until the message loop ends. The result is 1 if any file opened during the session
  // failed, even when others were shown.
  int Run(int ExitAfterMs) {
    if (FGrid) {
      FForm->SetActiveControl(FGrid);
      FGrid->Update();
      Title();
    } else {
      // Needs at least one file; MultiViewMain returns early when the list is empty.
      Open(FFiles[0]);
    }
    if (ExitAfterMs > 0) {
      FQuit = new TTimer(this);
      FQuit->SetInterval(ExitAfterMs);
      FQuit->SetOnTimer(TNotifyEvent(this, &TMultiViewer::Quit));
    }
    Application().Run(FForm);
    return FFailed ? 1 : 0;
  }

 private:
  // Any of the controls may still be missing when the window changes size. The player also needs
  // its cell worked out again, since that depends on the window.
  void Resized(TObject*) {
    int w = FForm->ClientWidth(), h = FForm->ClientHeight();
    if (FGrid) FGrid->SetBounds(0, 0, w, h);
    if (FSingle) FSingle->SetBounds(0, 0, w, h);
    if (FPlayer) {
      FPlayer->SetBounds(0, 0, w, h);
      FitPlayer();
    }
  }
  void Quit(TObject*) { Application().Terminate(); }

  // Builds the caption from whichever control is visible, so it has to be called after the
  // controls have been shown or hidden.
  void Title() {
    std::string t;
    if (FPlayer && FPlayer->Visible()) {
      // With 5 frames playing and frame 0 due next, the number shown is (0 + 5 - 1) % 5 + 1 = 5.
      // The max keeps the modulo from dividing by zero when there are no frames.
      int n = FPlayer->GetImageCount();
      // While playing VisibleFrame is the next frame to show.
      int shown = FPlayer->Playing() ? (FPlayer->VisibleFrame() + n - 1) % std::max(n, 1) + 1 : FPlayer->VisibleFrame() + 1;
      t = fs::path(FOpened).filename().string() + "  frame " + std::to_string(shown) + "/" + std::to_string(n) +
          (FPlayer->Playing() ? "  playing" : "  paused");
    } else if (FSingle && FSingle->Visible()) {
      t = fs::path(FOpened).filename().string() + "  " + std::to_string(FSingle->Bitmap()->Width()) + "x" +
          std::to_string(FSingle->Bitmap()->Height());
    } else if (FGrid) {
      int s = FGrid->SelectedImage();
      t = std::to_string(FGrid->GetImageCount()) + " pictures";
      // The index is checked because there may be no selection.
      if (s >= 0 && s < static_cast<int>(FFiles.size()))
        t += "  " + fs::path(FFiles[static_cast<size_t>(s)]).filename().string();
    }
    FForm->SetCaption(t);
  }

  void GridSelected(TObject*, int) { Title(); }
  void GridOpen(TObject*) {
    int s = FGrid->SelectedImage();
    if (s >= 0 && s < static_cast<int>(FFiles.size())) Open(FFiles[static_cast<size_t>(s)]);
  }
  // Opens a reader just for this request and takes frame 0. B receives a pointer, so the frame
  // lives in a member and not in a local, and the next decoded frame overwrites it. When the file
  // cannot be read B is left untouched.
  void VideoThumb(TObject*, int ID, TBitmap*& B) {
    if (ID < 0 || ID >= static_cast<int>(FFiles.size())) return;
    avi::TAviReader r;
    try {
      if (r.OpenFile(FFiles[static_cast<size_t>(ID)]) && r.FrameCount() > 0 && r.GetFrameBitmap(0, &FVideoFrame))
        B = &FVideoFrame;
    } catch (...) {
    }
  }
  void GridKey(TObject* Sender, int& K, TShiftState) {
    switch (K) {
      case VK_RETURN:
        GridOpen(Sender);
        break;
      case 'Q':
      case VK_ESCAPE:
        Application().Terminate();
        break;
      default:
        // Other keys may move the selection, so the caption is refreshed and the key is left for
        // the grid to handle.
        Title();
        return;
    }
  }

  // Shows one file: a player for several frames or pages, else the image view.
  void Open(const std::string& File) {
    FOpened = File;
    if (FGrid) FGrid->Hide();
    if (FramesOf(File) > 1) {
      if (!FPlayer) MakePlayer();
      // The player is reused from file to file. It is stopped and emptied before the old reader
      // goes, so no item is left that refers to a frame of the previous video.
      FPlayer->SetPlaying(false);
      FPlayer->Clear();
      FPlayer->SetVisibleFrame(0);
      FVideo.reset();
      if (algo::LowerFileExt(File) == ".avi") OpenVideo(File);
      else FMIO->LoadFromFile(File);
      // A file that broke off after some frames is still shown; it counts as failed when there is
      // nothing to show at all.
      if ((FMIO->Aborting() || FVideoFailed) && FPlayer->GetImageCount() == 0) {
        std::fprintf(stderr, "vexora view: %s: %s\n", File.c_str(),
                     FMIO->LastError().empty() ? "cannot read" : FMIO->LastError().c_str());
        ++FFailed;
      }
      // Must come before FitPlayer, because composing can change the size of the frames.
      if (algo::LowerFileExt(File) == ".gif") ComposeGifFrames(FPlayer, FMIO);
      FPlayer->Deselect();
      FitPlayer();
      FPlayer->Show();
      FForm->SetActiveControl(FPlayer);
      std::string e = algo::LowerFileExt(File);
      // GIFs and videos start playing at once; TIFF pages wait for the keys.
      if ((e == ".gif" || e == ".avi") && FPlayer->GetImageCount() > 1) FPlayer->SetPlaying(true);
      else FPlayer->Invalidate();
    } else {
      if (!FSingle) MakeSingle();
      FIO->LoadFromFile(File);
      if (FIO->Aborting() || FSingle->Bitmap()->Empty()) {
        std::fprintf(stderr, "vexora view: %s: %s\n", File.c_str(),
                     FIO->LastError().empty() ? "cannot read" : FIO->LastError().c_str());
        ++FFailed;
        // Empties the view so that the picture opened before does not stay on screen under the new
        // name.
        FSingle->Bitmap()->SetSize(0, 0);
      }
      TBitmap* b = FSingle->Bitmap();
      // Fitting is used to shrink a picture larger than the window; a smaller one stays at 100
      // percent instead of being enlarged.
      if (b->Width() > FSingle->ClientWidth() || b->Height() > FSingle->ClientHeight()) FSingle->Fit();
      else FSingle->SetZoom(100);
      FSingle->Update();
      FSingle->Show();
      FForm->SetActiveControl(FSingle);
    }
    Title();
  }

  void Back() {
    // Without a grid there is nothing to go back to, so leaving the file ends the program.
    if (!FGrid) {
      Application().Terminate();
      return;
    }
    if (FPlayer) {
      // Stopped before it is hidden, so that the animation does not go on behind the grid.
      FPlayer->SetPlaying(false);
      FPlayer->Hide();
    }
    if (FSingle) FSingle->Hide();
    FGrid->Show();
    FForm->SetActiveControl(FGrid);
    FGrid->Update();
    Title();
  }

  void MakePlayer() {
    FPlayer = new TVexoraMView(FForm);
    FPlayer->SetBorderStyle(bsNone);
    FPlayer->SetParent(FForm);
    FPlayer->SetBounds(0, 0, FForm->ClientWidth(), FForm->ClientHeight());
    FPlayer->SetBackGround(kGrey);
    FPlayer->SetVisibleSelection(false);
    FPlayer->SetMouseInteract(0);
    FPlayer->SetDisplayMode(mdSingle);
    FPlayer->OnKeyDown = TKeyEvent(this, &TMultiViewer::PlayerKey);
    FPlayer->OnKeyPress = TKeyPressEvent(this, &TMultiViewer::PlayerChar);
    FPlayer->OnImageIDRequest = TVXImageIDRequestEvent(this, &TMultiViewer::VideoFrame);
    // Made together with the player, so FMIO can be used wherever FPlayer is not null.
    FMIO = new TVexoraMIO(this);
    FMIO->SetAttachedMView(FPlayer);
  }
  void MakeSingle() {
    FSingle = new TVexoraView(FForm);
    FSingle->SetBorderStyle(bsNone);
    FSingle->SetParent(FForm);
    FSingle->SetBounds(0, 0, FForm->ClientWidth(), FForm->ClientHeight());
    FSingle->SetBackGround(kGrey);
    FSingle->SetCenter(true);
    FSingle->SetScrollBars(ssBoth);
    FSingle->SetMouseInteract(MI(miScroll));
    FSingle->OnKeyDown = TKeyEvent(this, &TMultiViewer::SingleKey);
    FIO = new TVexoraIO(this);
    FIO->SetAttachedVexora(FSingle);
  }

  // The one cell of the player: the picture at its size, or fitted into a
  // smaller window, centred by the borders.
  // A video is played frame by frame from the file: each frame is a
  // picture by number, decoded when shown and dropped when the next is, so
  // a long video never has to fit in memory.
  void OpenVideo(const std::string& File) {
    FVideoFailed = false;
    FVideo = std::make_unique<avi::TAviReader>();
    // An exception and a false result are treated alike: ok stays false, the reader is dropped and
    // Open reports the failure.
    bool ok = false;
    try {
      ok = FVideo->OpenFile(File);
    } catch (...) {
    }
    if (!ok) {
      FVideo.reset();
      FVideoFailed = true;
      return;
    }
    // Limits the list to 1048576 items, whatever frame count the file gives.
    const int n = std::min(FVideo->FrameCount(), 1 << 20);
    const int delay = FVideo->FrameDelay();
    FPlayer->LockPaint();
    for (int k = 0; k < n; ++k) {
      int i = FPlayer->AppendImage();
      // The ID is the frame number that VideoFrame later gets back and passes to the reader.
      FPlayer->SetImageID(i, k);
      FPlayer->SetImageDelayTime(i, delay);
    }
    FPlayer->NPUnLockPaint();
  }
  // Decodes into the same member as VideoThumb, so B is good until the next frame is requested.
  // Without a reader, or when decoding fails, B is not changed.
  void VideoFrame(TObject*, int ID, TBitmap*& B) {
    if (FVideo && FVideo->GetFrameBitmap(ID, &FVideoFrame)) B = &FVideoFrame;
  }

  void FitPlayer() {
    int w = 0, h = 0;
    // A video's size comes from its reader, and the loop over the images is then skipped. For
    // other files the cell takes the largest width and the largest height among the frames.
    if (FVideo) {
      w = FVideo->Width();
      h = FVideo->Height();
    }
    for (int i = 0; i < FPlayer->GetImageCount() && !FVideo; ++i) {
      w = std::max(w, FPlayer->GetImageWidth(i));
      h = std::max(h, FPlayer->GetImageHeight(i));
    }
    int cw = FPlayer->ClientWidth(), ch = FPlayer->ClientHeight();
    if (w <= 0 || h <= 0) return;
    if (w > cw || h > ch) {
      // Compares the shapes by cross multiplication, in 64 bits against overflow. For 1920x1080 in
      // a window of 800x600, 1152000 is more than 864000, so the width limits: h becomes 1080 *
      // 800 / 1920 = 450 and w becomes 800.
      if (static_cast<int64_t>(w) * ch > static_cast<int64_t>(h) * cw) {
        // Computed before w is overwritten, since it needs the old width. The max keeps a very
        // flat picture at least one pixel high.
        h = std::max(1, static_cast<int>(static_cast<int64_t>(h) * cw / w));
        w = cw;
      } else {
        w = std::max(1, static_cast<int>(static_cast<int64_t>(w) * ch / h));
        h = ch;
      }
    }
    FPlayer->LockPaint();
    FPlayer->SetThumbWidth(w);
    FPlayer->SetThumbHeight(h);
    // Half of the space left goes to each side: a 640x480 picture in 800x600 gets borders of 80
    // and 60.
    FPlayer->SetHorizBorder((cw - w) / 2);
    FPlayer->SetVertBorder((ch - h) / 2);
    FPlayer->UnLockPaint();
  }

  void Step(int By) {
    int n = FPlayer->GetImageCount();
    if (n == 0) return;
    // While playing, VisibleFrame is already one ahead, so Pause first sets it back to the frame
    // on screen and the step counts from there.
    if (FPlayer->Playing()) Pause();
    // Wraps at both ends. The added n is needed because % keeps the sign: from frame 0 of 5, -1
    // gives (-1 + 5) % 5 = 4.
    FPlayer->SetVisibleFrame(((FPlayer->VisibleFrame() + By) % n + n) % n);
    Title();
  }
  // Call it just while playing; on a stopped player it would move one frame back. With 5 frames
  // and frame 0 due next, it stops on frame 4.
  void Pause() {
    int n = FPlayer->GetImageCount();
    // The frame on screen is the one before the next to play.
    int shown = (FPlayer->VisibleFrame() + n - 1) % std::max(n, 1);
    FPlayer->SetPlaying(false);
    FPlayer->SetVisibleFrame(shown);
  }
  void PlayerKey(TObject*, int& K, TShiftState) {
    switch (K) {
      case VK_SPACE:
        if (FPlayer->Playing()) Pause();
        else if (FPlayer->GetImageCount() > 1) FPlayer->SetPlaying(true);
        break;
      case VK_NEXT:
      case VK_RIGHT:
        Step(1);
        break;
      case VK_PRIOR:
      case VK_LEFT:
        Step(-1);
        break;
      case VK_HOME:
        Step(-FPlayer->VisibleFrame());
        break;
      case VK_ESCAPE:
      case VK_BACK:
        Back();
        return;
      case 'Q':
        Application().Terminate();
        return;
      default:
        return;
    }
    // The player's own keys are not selection moves.
    K = 0;
    Title();
  }
  // Handled as typed characters and not as key codes, so the keys work wherever the keyboard
  // layout puts them.
  void PlayerChar(TObject*, char& C) {
    if (C == ',') Step(-1);
    else if (C == '.') Step(1);
  }
  void SingleKey(TObject*, int& K, TShiftState) {
    if (K == VK_ESCAPE || K == VK_BACK) Back();
    else if (K == 'Q') Application().Terminate();
  }

  // Kept in grid order and not changed after construction, because grid indices and IDs point into
  // it.
  std::vector<std::string> FFiles;
  TForm* FForm = nullptr;
  TVexoraMView* FGrid = nullptr;
  TVexoraMView* FPlayer = nullptr;
  TVexoraMIO* FMIO = nullptr;
  TVexoraView* FSingle = nullptr;
  TVexoraIO* FIO = nullptr;
  TTimer* FQuit = nullptr;
  std::string FOpened;
  // Holds the last decoded frame for both VideoThumb and VideoFrame, which hand out its address.
  TBitmap FVideoFrame;
  std::unique_ptr<avi::TAviReader> FVideo;
  bool FVideoFailed = false;
  // Counts the files that Open could not show; Run turns it into the exit code.
  int FFailed = 0;
};

// Files named, with the pictures of named folders in name order.
std::vector<std::string> Expand(const std::vector<std::string>& Files, bool& HadFolder) {
  std::vector<std::string> out;
  HadFolder = false;
  for (const std::string& f : Files) {
    std::error_code ec;
    // A path that does not exist is not a folder either, so it is kept as a file and its error
    // appears when it is opened.
    if (fs::is_directory(f, ec)) {
      HadFolder = true;
      std::vector<std::string> in;
      for (const auto& e : fs::directory_iterator(f, ec))
        if (e.is_regular_file(ec) && IsPictureName(e.path().string())) in.push_back(e.path().string());
      // Directory iteration has no fixed order. Each folder is sorted by itself, so the order of
      // the arguments is kept; names compare as text, which puts "10.png" before "2.png".
      std::sort(in.begin(), in.end());
      out.insert(out.end(), in.begin(), in.end());
    } else {
      out.push_back(f);
    }
  }
  return out;
}

}  // namespace

bool MultiViewWanted(const std::vector<std::string>& Files, bool Thumbs) {
  // Tested first because it costs nothing, while the loop below may have to open and index files.
  if (Thumbs || Files.size() >= kGridFrom) return true;
  std::error_code ec;
  for (const std::string& f : Files)
    if (fs::is_directory(f, ec) || FramesOf(f) > 1) return true;
  return false;
}

int MultiViewMain(const std::vector<std::string>& Files, int W, int H, bool Thumbs, int ExitAfterMs) {
  // Installed before any file is read, so the coders are there for the first load.
  VXInstallLzwCoders();
  bool folder = false;
  std::vector<std::string> files = Expand(Files, folder);
  if (files.empty()) {
    std::fprintf(stderr, "vexora view: no pictures to show\n");
    return 1;
  }
  // A folder opens as a grid even if it holds a single picture; one file named directly is opened
  // at once.
  bool grid = Thumbs || folder || files.size() > 1;
  TMultiViewer viewer(files, W, H, grid);
  return viewer.Run(ExitAfterMs);
}

}  // namespace vx::tool
