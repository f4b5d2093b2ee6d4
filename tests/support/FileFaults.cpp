/*
 * Each fault object sets up its condition in the constructor and takes it back in the destructor.
 * The size limit and the signal handler belong to the whole process, so writes from other threads
 * are affected too, and nested limits must end in reverse order.
 */
#include "support/FileFaults.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <vexora/platform/core/Exceptions.h>

namespace vxtest {

TFileSizeLimit::TFileSizeLimit(uint64_t Bytes) {
  struct rlimit r;
  ::getrlimit(RLIMIT_FSIZE, &r);
  FOldSoft = r.rlim_cur;
  FOldHard = r.rlim_max;
  // Comes before the limit is lowered, since the default action of SIGXFSZ ends the process.
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops. Lowering the hard one could not be undone without privileges.
  r.rlim_cur = Bytes;
  ::setrlimit(RLIMIT_FSIZE, &r);
}

TFileSizeLimit::~TFileSizeLimit() {
  struct rlimit r;
  r.rlim_cur = FOldSoft;
  r.rlim_max = FOldHard;
  ::setrlimit(RLIMIT_FSIZE, &r);
  std::signal(SIGXFSZ, FOldHandler);
}

TSmallDisk::TSmallDisk(int Kib) {
  char tmpl[] = "/tmp/vx_disk_XXXXXX";
  // FDir stays empty on this path, so the destructor has no folder to remove.
  if (!::mkdtemp(tmpl)) {
    FWhy = std::strerror(errno);
    return;
  }
  FDir = tmpl;
  const std::string opts = "size=" + std::to_string(Kib) + "k";
  if (::mount("tmpfs", FDir.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
    FWhy = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
    return;
  }
  FMounted = true;
}

TSmallDisk::~TSmallDisk() {
  // A lazy unmount works even while a file on the disk is still open.
  if (FMounted) ::umount2(FDir.c_str(), MNT_DETACH);
  if (!FDir.empty()) ::rmdir(FDir.c_str());
}

void TSmallDisk::FillLeaving(int64_t Spare) {
  std::ofstream f(FDir + "/filler", std::ios::binary);
  std::vector<char> block(4096, 'x');
  // The flush makes a full disk show up at once instead of leaving the block in the stream's
  // buffer.
  while (f.write(block.data(), static_cast<std::streamsize>(block.size())) && f.flush()) {
  }
  f.close();
  // Give back what was asked to stay free.
  const auto size = std::filesystem::file_size(FDir + "/filler");
  // A filler of 1048576 bytes with Spare 10000 shrinks to 1038576. The comparison keeps the
  // unsigned subtraction from wrapping.
  std::filesystem::resize_file(FDir + "/filler", size > static_cast<uint64_t>(Spare) ? size - Spare : 0);
}

int64_t TFailingStream::Write(const void* Buffer, int64_t Count) {
  // With a limit of 10 and the position at 8, a write of 5 bytes transfers 2. A position past the
  // limit leaves no room.
  const int64_t room = std::max<int64_t>(0, FLimit - Position());
  return vx::TMemoryStream::Write(Buffer, std::min(Count, room));
}

void TFailingStream::SetSize(int64_t NewSize) {
  if (NewSize > FLimit) throw vx::EWriteError("Stream write error");
  vx::TMemoryStream::SetSize(NewSize);
}

std::string ListDir(const std::string& Dir) {
  std::vector<std::string> names;
  // The directory is read in no fixed order, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string r;
  for (const auto& n : names) r += n + "\n";
  return r;
}

}  // namespace vxtest
