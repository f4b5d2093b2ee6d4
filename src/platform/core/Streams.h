// Streams: the abstract stream, a buffered file stream and a memory stream.
// Codecs read a few bytes at a time, so the file stream keeps one buffer for
// reading or writing and switches between the two on demand.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <vexora/platform/core/Classes.h>

namespace vx {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Transfer up to Count bytes; return what was transferred (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Returns the new position. Seeking past the end is allowed (size grows on write).
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  virtual int64_t Size();
  // Truncates or extends; the position is clamped to the new size.
  virtual void SetSize(int64_t NewSize) = 0;

  // Raise EReadError / EWriteError on a short transfer.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Count 0 copies the whole source from its start.
  int64_t CopyFrom(TStream* Source, int64_t Count);

  // Little-endian helpers used by codecs and stored records.
  uint8_t ReadByte();
  uint16_t ReadU16LE();
  uint32_t ReadU32LE();
  int32_t ReadI32LE() { return static_cast<int32_t>(ReadU32LE()); }
  void WriteByte(uint8_t v) { WriteBuffer(&v, 1); }
  void WriteU16LE(uint16_t v);
  void WriteU32LE(uint32_t v);
  void WriteI32LE(int32_t v) { WriteU32LE(static_cast<uint32_t>(v)); }
  // Bytes between the position and the end (0 when past the end).
  int64_t Remaining();
};

enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError / EFCreateError when the file cannot be opened or created.
  TFileStream(const std::string& FileName, unsigned Mode);
  ~TFileStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;
  const std::string& FileName() const { return FName; }
  // Writes buffered bytes to the file (also done on seek, size change and
  // destroy; a destructor cannot report an error, so writers call Close).
  void Flush();
  // Flushes and closes the file, raising EWriteError when either fails (a
  // full disk often shows only here). Later reads and writes transfer nothing.
  void Close();

 protected:
  // Adopts an open descriptor (read-write) for a file just created.
  TFileStream(const std::string& FileName, int Fd);
  int Handle() const { return fd_; }

 private:
  void DropReadBuffer();
  bool FillReadBuffer();
  int fd_ = -1;
  std::string FName;
  bool writable_ = false;
  int64_t pos_ = 0;            // logical position
  int64_t fileSize_ = -1;      // cached size of the file on disk (-1 unknown)
  std::vector<uint8_t> buf_;
  int64_t bufStart_ = 0;       // file offset of buf_[0]
  size_t bufLen_ = 0;          // valid bytes in buf_ (read mode)
  size_t dirty_ = 0;           // pending bytes in buf_ (write mode)
  static constexpr size_t kBufSize = 1 << 16;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t NewSize) override;
  void Clear() { data_.clear(); pos_ = 0; }
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  std::vector<uint8_t>& Bytes() { return data_; }
  void LoadFromStream(TStream* S);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream* S);
  void SaveToFile(const std::string& FileName);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A read-only view of bytes owned elsewhere (used by fuzz harnesses and
// decoders of in-memory blocks); writing raises EWriteError.
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(static_cast<int64_t>(size)) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void*, int64_t) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t) override;

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

// Size of a file in bytes (64-bit), or -1 when it cannot be opened.
int64_t FileSize64(const std::string& FileName);
bool FileExists(const std::string& FileName);

}  // namespace vx
