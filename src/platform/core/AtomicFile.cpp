#include <vexora/platform/core/AtomicFile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include <vexora/platform/core/Exceptions.h>

namespace vx {

namespace {

std::string DirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void CannotCreate(const std::string& name, const std::string& why) {
  throw EFCreateError("Cannot create file \"" + name + "\". " + why);
}

// The file a save must replace: symbolic links are followed to their target
// (renaming over the link would turn it into a plain file).
std::string ResolveDestination(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = ::realpath(name.c_str(), nullptr);
  if (real) {
    std::string r(real);
    std::free(real);
    return r;
  }
  // A dangling link: write where it points.
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(name.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return name;
  std::string target(buf, static_cast<size_t>(n));
  if (target[0] != '/') target = DirOf(name) + "/" + target;
  return target;
}

// A new file beside the destination, created exclusively with the usual
// permissions (the umask applies).
int CreateSibling(const std::string& dest, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const std::string stem = DirOf(dest) + "/." + BaseOf(dest) + ".";
  for (int attempt = 0; attempt < 64; ++attempt) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "%08x%04x.tmp", rd(), counter.fetch_add(1) & 0xFFFF);
    temp = stem + tag;
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

TAtomicFileStream::TPrepared TAtomicFileStream::Prepare(const std::string& name, TStart start) {
  if (name.empty()) CannotCreate(name, "No file name");
  TPrepared p;
  p.Dest = ResolveDestination(name);
  struct stat st;
  if (::stat(p.Dest.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) CannotCreate(name, "Is a directory");
    if (!S_ISREG(st.st_mode)) CannotCreate(name, "Not a regular file");
    // A read-only file is refused as opening it for writing would be (the
    // rename alone would replace it); one without any write permission is
    // refused even where the user could override that.
    if (::access(p.Dest.c_str(), W_OK) != 0) CannotCreate(name, std::strerror(errno));
    if ((st.st_mode & 0222) == 0) CannotCreate(name, std::strerror(EACCES));
  } else if (start == asExisting) {
    throw EFOpenError("Cannot open file \"" + name + "\". " + std::strerror(errno));
  }
  p.Fd = CreateSibling(p.Dest, p.Temp);
  if (p.Fd >= 0) return p;
  const int why = errno;
  // A writable file in a folder that takes no new files can only be written
  // in place, as a plain save would: without the safety of the rename.
  if ((why == EACCES || why == EPERM) && ::stat(p.Dest.c_str(), &st) == 0) {
    p.Fd = ::open(p.Dest.c_str(), O_RDWR | O_CLOEXEC | (start == asEmpty ? O_TRUNC : 0));
    if (p.Fd >= 0) {
      p.Temp = p.Dest;
      p.InPlace = true;
      return p;
    }
  }
  CannotCreate(name, std::strerror(why));
}

TAtomicFileStream::TAtomicFileStream(const std::string& FileName, TStart Start)
    : TAtomicFileStream(Prepare(FileName, Start), Start) {}

TAtomicFileStream::TAtomicFileStream(TPrepared P, TStart Start)
    : TFileStream(P.Temp, P.Fd), FDest(std::move(P.Dest)), FInPlace(P.InPlace) {
  if (Start != asExisting || FInPlace) return;
  try {
    TFileStream old(FDest, fmOpenRead);
    CopyFrom(&old, 0);
    SetPosition(0);
  } catch (...) {
    // The destructor of this class does not run for a throwing constructor.
    ::unlink(FileName().c_str());
    throw;
  }
}

TAtomicFileStream::~TAtomicFileStream() { Discard(); }

void TAtomicFileStream::Discard() {
  if (FDone) return;
  FDone = true;
  try {
    Close();
  } catch (...) {
  }
  if (!FInPlace && !FileName().empty()) ::unlink(FileName().c_str());
}

void TAtomicFileStream::Commit() {
  if (FDone) throw EWriteError("Stream write error. The save was already finished");
  try {
    Flush();
    if (::fsync(Handle()) != 0) throw EWriteError(std::string("Stream write error. ") + std::strerror(errno));
    if (FInPlace) {
      Close();
      FDone = true;
      return;
    }
    struct stat st;
    if (::stat(FDest.c_str(), &st) == 0) {
      // The new version keeps the old one's permissions (and owner, where allowed).
      (void)::fchown(Handle(), st.st_uid, st.st_gid);
      if (::fchmod(Handle(), st.st_mode & 07777) != 0)
        throw EWriteError(std::string("Stream write error. ") + std::strerror(errno));
    }
    Close();
    if (::rename(FileName().c_str(), FDest.c_str()) != 0)
      throw EWriteError("Cannot replace file \"" + FDest + "\". " + std::strerror(errno));
  } catch (...) {
    Discard();
    throw;
  }
  FDone = true;
  // The rename itself is durable once the folder is synced (best effort).
  const int dfd = ::open(DirOf(FDest).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace vx
