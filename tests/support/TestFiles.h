// Files in tests: a scratch folder per test or per run, whole-file reads and
// writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with what it holds at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One folder for the whole test run, for helpers that hand out paths
// without a fixture.
const TempDir& RunTempDir();

Bytes ReadBytes(const std::string& file);
void WriteBytes(const std::string& file, const Bytes& bytes);

}  // namespace vxtest
