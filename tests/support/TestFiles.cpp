/*
 * Gives tests scratch folders that remove themselves, and reads or writes whole files as bytes.
 */
#include "support/TestFiles.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vxtest {

TempDir::TempDir() {
  char tmpl[] = "/tmp/vxtest_XXXXXX";
  char* p = mkdtemp(tmpl);
  path_ = p ? p : "/tmp";
}
TempDir::~TempDir() {
  std::error_code ec;
  // The fallback folder is shared and must not be removed. The error code keeps remove_all from
  // throwing out of the destructor.
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

const TempDir& RunTempDir() {
  // Created at the first call and removed at normal process exit.
  static const TempDir d;
  return d;
}

Bytes ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vxtest
