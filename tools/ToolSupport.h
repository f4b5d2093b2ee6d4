// Pieces the vexora subcommands share: the terminal progress bar, colour
// arguments, and standard input and output in place of file names.
#pragma once

#include <chrono>
#include <string>

#include <vexora/foundation/VxDefs.h>

namespace vx::tool {

// Drawn on stderr only when it is a terminal, and only once an operation has
// run long enough to be worth watching.
class TProgressBar : public TObject {
 public:
  explicit TProgressBar(const std::string& What);
  ~TProgressBar() override;
  void Restart();
  void OnProgress(TObject* Sender, int Percent);
  void Done();
  void SetWhat(const std::string& What) { FWhat = What; }

 private:
  std::string FWhat;
  bool FTty;
  bool FShown = false;
  int FLast = -1;
  std::chrono::steady_clock::time_point FStart;
};

// A colour argument: a name (white, black, red, green, blue, grey, yellow,
// cyan, magenta), #RRGGBB or r,g,b with 0..255 each; false when it is none.
bool ParseColour(const std::string& Text, TRGB& Colour);

// "-" in place of a file name: standard input or output.
inline bool IsStdio(const std::string& Name) { return Name == "-"; }

// Copies standard input to a private temporary file named with Ext (".png",
// or "" when unknown); returns its path, or "" (with Why) on failure.
std::string StdinToTempFile(std::string& Why);
// A fresh private temporary path ending in Ext; "" on failure.
std::string TempPath(const std::string& Ext);
// Copies a file to standard output; false on a write error.
bool CopyFileToStdout(const std::string& Path);

// The lower-case extension of a file name, with its dot ("" when none).
std::string LowerExtension(const std::string& Name);

}  // namespace vx::tool
