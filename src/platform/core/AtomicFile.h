// Saving without risk to what is already on disk: the bytes go to a new file
// beside the destination, and only a save that wrote, flushed and synced
// everything replaces the destination (by renaming over it). A failed or
// abandoned save removes its temporary file and nothing else, so the previous
// version of the file, or the absence of one, stays as it was.
#pragma once
#include <string>

#include <vexora/platform/core/Streams.h>

namespace vx {

class TAtomicFileStream : public TFileStream {
 public:
  enum TStart {
    asEmpty,     // a new picture: the stream starts empty
    asExisting,  // an edit in place: the stream starts as a copy of the file
  };
  // Raises EFCreateError when the destination cannot be written (a folder, a
  // read-only file, a folder without write access), EFOpenError when an
  // edit's file cannot be read. A symbolic link is followed: its target is
  // replaced, the link stays. A writable file in a folder where no new file
  // may be made is written in place, as a plain save would (InPlace()).
  explicit TAtomicFileStream(const std::string& FileName, TStart Start = asEmpty);
  // Without Commit the destination is untouched and the temporary file removed.
  ~TAtomicFileStream() override;

  // Flushes, syncs and closes the temporary file, gives it the destination's
  // permissions (new files get the usual ones, umask applied) and renames it
  // over the destination. Raises EWriteError when any step fails; the
  // destination is then unchanged.
  void Commit();
  // Abandons the save now (the destructor does the same).
  void Discard();
  // The file that Commit replaces, and the temporary file being written.
  const std::string& Destination() const { return FDest; }
  const std::string& TemporaryName() const { return FileName(); }
  bool InPlace() const { return FInPlace; }

 private:
  struct TPrepared {
    std::string Dest, Temp;
    int Fd = -1;
    bool InPlace = false;
  };
  static TPrepared Prepare(const std::string& FileName, TStart Start);
  TAtomicFileStream(TPrepared P, TStart Start);
  std::string FDest;
  bool FInPlace = false;
  bool FDone = false;
};

// Runs Body on a TAtomicFileStream for FileName and commits when Body returns
// true; a false return or an exception leaves the destination unchanged.
template <class F>
bool SaveAtomically(const std::string& FileName, F&& Body, TAtomicFileStream::TStart Start = TAtomicFileStream::asEmpty) {
  TAtomicFileStream f(FileName, Start);
  if (!Body(static_cast<TStream*>(&f))) return false;
  f.Commit();
  return true;
}

}  // namespace vx
