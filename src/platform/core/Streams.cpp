/*
 * Implements stream I/O over a file descriptor, an owned byte vector and a borrowed block, with
 * whole-transfer, copy and little-endian helpers built on the virtual Read, Write and Seek. Read
 * and Write report short counts, and the helpers turn those into exceptions. The file stream uses
 * positional pread and pwrite, so its logical position lives only in pos_. Its one buffer holds
 * either bytes read ahead or one pending run of writes, never both: Read flushes first, and Write
 * drops what was read.
 */
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/core/ByteOrder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/core/Exceptions.h>

namespace vx {

namespace {
// Seek arithmetic: offsets may come from files, so an overflowing sum
// saturates instead of wrapping.
int64_t SeekAdd(int64_t base, int64_t off) {
  int64_t r;
  // With a non-negative base only a positive offset can overflow: a position of 10 plus INT64_MAX
  // gives INT64_MAX.
  if (__builtin_add_overflow(base, off, &r)) return off > 0 ? INT64_MAX : 0;
  return r;
}
}  // namespace

int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // Zero bytes succeed without calling Read. In the streams here, a short read has already moved
  // the position past the bytes that did arrive when this throws.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  int64_t result = Count;
  // The extra byte keeps the buffer non-empty when the source is empty. Copying 70000 bytes takes
  // a 65537-byte buffer and two passes, 65537 then 4463.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(Count, 1 << 16)) + 1);
  while (Count > 0) {
    int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buf.size()));
    Source->ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return result;
}

uint8_t TStream::ReadByte() {
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}

uint16_t TStream::ReadU16LE() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return GetLE16(b);
}

uint32_t TStream::ReadU32LE() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return GetLE32(b);
}

void TStream::WriteU16LE(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  WriteBuffer(b, 2);
}

void TStream::WriteU32LE(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  WriteBuffer(b, 4);
}

int64_t TStream::Remaining() {
  int64_t r = Size() - Position();
  return r > 0 ? r : 0;
}

// ---------------------------------------------------------------- file stream

TFileStream::TFileStream(const std::string& FileName, unsigned Mode) : FName(FileName) {
  if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
    fd_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    writable_ = true;
    fileSize_ = 0;
  } else {
    int flags = O_CLOEXEC;
    // Only the low two bits choose the access; 0 and the unnamed value 3 both open read-only.
    switch (Mode & 3) {
      case fmOpenWrite: flags |= O_WRONLY; writable_ = true; break;
      case fmOpenReadWrite: flags |= O_RDWR; writable_ = true; break;
      default: flags |= O_RDONLY; break;
    }
    fd_ = ::open(FileName.c_str(), flags);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    struct stat st;
    // Opening a directory read-only succeeds on POSIX systems, so it is refused here. The
    // destructor does not run for a constructor that throws, hence the explicit close.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      throw EFOpenError("Cannot open file \"" + FileName + "\". Is a directory");
    }
  }
  buf_.resize(kBufSize);
}

TFileStream::TFileStream(const std::string& FileName, int Fd) : fd_(Fd), FName(FileName), writable_(true), fileSize_(-1) {
  buf_.resize(kBufSize);
}

TFileStream::~TFileStream() {
  try {
    Flush();
  } catch (...) {
  }
  if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    ::close(fd_);
    // Marking the descriptor closed keeps the destructor from closing the same number again, which
    // by then could belong to another file.
    fd_ = -1;
    throw;
  }
  const int r = ::close(fd_);
  fd_ = -1;
  if (r != 0 && errno != EINTR) throw EWriteError(std::string("Stream write error. ") + std::strerror(errno));
}

void TFileStream::Flush() {
  if (dirty_ == 0) return;
  if (fd_ < 0) {
    dirty_ = 0;
    throw EWriteError("Stream write error");
  }
  size_t done = 0;
  while (done < dirty_) {
    // pwrite may take only part of the run, so each pass resumes at done: after 4096 of 10000
    // bytes the next call writes 5904 at bufStart_ + 4096.
    ssize_t w = ::pwrite(fd_, buf_.data() + done, dirty_ - done, static_cast<off_t>(bufStart_ + static_cast<int64_t>(done)));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int e = w < 0 ? errno : ENOSPC;
      // The pending bytes are given up before throwing; otherwise the destructor's flush would try
      // the same write again.
      dirty_ = 0;
      throw EWriteError(std::string("Stream write error. ") + std::strerror(e));
    }
    done += static_cast<size_t>(w);
  }
  int64_t end = bufStart_ + static_cast<int64_t>(dirty_);
  if (fileSize_ >= 0 && end > fileSize_) fileSize_ = end;
  dirty_ = 0;
}

void TFileStream::DropReadBuffer() { bufLen_ = 0; }

bool TFileStream::FillReadBuffer() {
  // The buffer starts at the position itself, not at an aligned block. End of file and a read
  // error both return false and leave it empty.
  bufStart_ = pos_;
  bufLen_ = 0;
  for (;;) {
    ssize_t r = ::pread(fd_, buf_.data(), buf_.size(), static_cast<off_t>(pos_));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    bufLen_ = static_cast<size_t>(r);
    return true;
  }
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Pending writes must reach the file first: the buffer is about to be reused, and pread would
  // not see them.
  Flush();
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t total = 0;
  while (Count > 0) {
    if (bufLen_ == 0 || pos_ < bufStart_ || pos_ >= bufStart_ + static_cast<int64_t>(bufLen_)) {
      // Large reads bypass the buffer.
      if (Count >= static_cast<int64_t>(buf_.size())) {
        ssize_t r = ::pread(fd_, out, static_cast<size_t>(Count), static_cast<off_t>(pos_));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        pos_ += r; out += r; total += r; Count -= r;
        continue;
      }
      if (!FillReadBuffer()) break;
    }
    // With bufStart_ 1000, 500 valid bytes and position 1200, off is 200 and at most 300 bytes are
    // copied before a refill.
    size_t off = static_cast<size_t>(pos_ - bufStart_);
    size_t n = std::min<size_t>(bufLen_ - off, static_cast<size_t>(Count));
    std::memcpy(out, buf_.data() + off, n);
    out += n; pos_ += static_cast<int64_t>(n); total += static_cast<int64_t>(n); Count -= static_cast<int64_t>(n);
  }
  return total;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (!writable_) return 0;
  DropReadBuffer();
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t total = 0;
  // Continue the pending run only when it ends exactly at the position.
  if (dirty_ > 0 && bufStart_ + static_cast<int64_t>(dirty_) != pos_) Flush();
  while (Count > 0) {
    // An empty buffer starts a new run at the current position. Writing 70000 bytes from there
    // flushes 65536 and leaves 4464 pending.
    if (dirty_ == 0) bufStart_ = pos_;
    size_t n = std::min<size_t>(buf_.size() - dirty_, static_cast<size_t>(Count));
    std::memcpy(buf_.data() + dirty_, in, n);
    dirty_ += n; in += n; pos_ += static_cast<int64_t>(n); total += static_cast<int64_t>(n); Count -= static_cast<int64_t>(n);
    if (dirty_ == buf_.size()) Flush();
  }
  return total;
}

int64_t TFileStream::Size() {
  if (fileSize_ < 0) {
    struct stat st;
    fileSize_ = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  }
  // Pending bytes may reach past the end on disk: 100 bytes on disk and a run of 20 at offset 90
  // give 110.
  int64_t pending = dirty_ ? bufStart_ + static_cast<int64_t>(dirty_) : 0;
  return std::max(fileSize_, pending);
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t np = pos_;
  switch (Origin) {
    case soBeginning: np = Offset; break;
    case soCurrent: np = SeekAdd(pos_, Offset); break;
    case soEnd: np = SeekAdd(Size(), Offset); break;
  }
  if (np < 0) np = 0;
  // Only the position moves; buffered bytes stay, and the next Read or Write decides whether they
  // still fit it.
  pos_ = np;
  return pos_;
}

void TFileStream::SetSize(int64_t NewSize) {
  // Bytes still pending would otherwise be written after the truncation and could grow the file
  // again, and the read buffer could serve bytes that were cut off.
  Flush();
  DropReadBuffer();
  if (NewSize < 0) NewSize = 0;
  if (::ftruncate(fd_, static_cast<off_t>(NewSize)) != 0) throw EWriteError("Stream write error");
  fileSize_ = NewSize;
  if (pos_ > NewSize) pos_ = NewSize;
}

// ---------------------------------------------------------------- memory stream

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  int64_t size = static_cast<int64_t>(data_.size());
  if (Count <= 0 || pos_ >= size) return 0;
  int64_t n = std::min(Count, size - pos_);
  std::memcpy(Buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  int64_t end;
  if (__builtin_add_overflow(pos_, Count, &end)) return 0;
  if (end > static_cast<int64_t>(data_.size())) {
    // A position far past the end cannot be backed: report a short write
    // (WriteBuffer turns it into EWriteError) instead of a bad_alloc.
    try {
      // resize fills a gap with zeros: writing 2 bytes at position 10 of a 4-byte stream gives 12
      // bytes, with 4 to 9 zero.
      data_.resize(static_cast<size_t>(end));
    } catch (const std::exception&) {
      return 0;
    }
  }
  std::memcpy(data_.data() + pos_, Buffer, static_cast<size_t>(Count));
  pos_ = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t np = pos_;
  switch (Origin) {
    case soBeginning: np = Offset; break;
    case soCurrent: np = SeekAdd(pos_, Offset); break;
    case soEnd: np = SeekAdd(static_cast<int64_t>(data_.size()), Offset); break;
  }
  pos_ = np < 0 ? 0 : np;
  return pos_;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  try {
    data_.resize(static_cast<size_t>(NewSize));
  } catch (const std::exception&) {
    throw EWriteError("Stream write error");
  }
  if (pos_ > NewSize) pos_ = NewSize;
}

void TMemoryStream::LoadFromStream(TStream* S) {
  S->SetPosition(0);
  int64_t n = S->Size();
  // Old contents are replaced and the source is read from its start, whatever its position was. If
  // the read throws, the vector already has the new size.
  data_.resize(static_cast<size_t>(n));
  S->ReadBuffer(data_.data(), n);
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead);
  LoadFromStream(&f);
}

void TMemoryStream::SaveToStream(TStream* S) { S->WriteBuffer(data_.data(), static_cast<int64_t>(data_.size())); }

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TAtomicFileStream f(FileName);
  SaveToStream(&f);
  f.Commit();
}

int64_t TReadOnlyMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || pos_ >= size_) return 0;
  int64_t n = std::min(Count, size_ - pos_);
  std::memcpy(Buffer, data_ + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

// Zero counts as a short write, so WriteBuffer raises EWriteError while a direct call just returns
// 0.
int64_t TReadOnlyMemoryStream::Write(const void*, int64_t) { return 0; }

int64_t TReadOnlyMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t np = pos_;
  switch (Origin) {
    case soBeginning: np = Offset; break;
    case soCurrent: np = SeekAdd(pos_, Offset); break;
    case soEnd: np = SeekAdd(size_, Offset); break;
  }
  pos_ = np < 0 ? 0 : np;
  return pos_;
}

void TReadOnlyMemoryStream::SetSize(int64_t) { throw EWriteError("Stream write error"); }

int64_t FileSize64(const std::string& FileName) {
  struct stat st;
  // Directories, devices and pipes also give -1, since only regular files are accepted; stat
  // follows symbolic links.
  if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileExists(const std::string& FileName) {
  struct stat st;
  return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace vx
