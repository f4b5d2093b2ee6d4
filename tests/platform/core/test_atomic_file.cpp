// Saving through a temporary file: what replaces the destination, what is
// refused, and that a failure at any point leaves the folder as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <vexora/platform/core/AtomicFile.h>
#include <vexora/platform/core/Exceptions.h>
#include "support/FileFaults.h"

namespace fs = std::filesystem;
using namespace vx;

namespace {

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vx_atomic_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::string P(const std::string& n) const { return (dir / n).string(); }
  static std::string Read(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void Put(const std::string& f, const std::string& s) { std::ofstream(f, std::ios::binary) << s; }
  static unsigned Mode(const std::string& f) {
    struct stat st;
    return ::stat(f.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  void Save(const std::string& name, const std::string& bytes) {
    TAtomicFileStream f(name);
    f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    f.Commit();
  }
  fs::path dir;
};

}  // namespace

TEST_F(AtomicFile, ReplacesOnlyOnCommitAndKeepsPermissions) {
  // A new file: the usual permissions, the umask applied.
  const mode_t mask = ::umask(022);
  Save(P("new.bin"), "fresh");
  EXPECT_EQ(Read(P("new.bin")), "fresh");
  EXPECT_EQ(Mode(P("new.bin")), 0644u);
  // An existing file keeps its mode.
  Put(P("old.bin"), "previous");
  ::chmod(P("old.bin").c_str(), 0640);
  Save(P("old.bin"), "second version");
  EXPECT_EQ(Read(P("old.bin")), "second version");
  EXPECT_EQ(Mode(P("old.bin")), 0640u);
  // Without Commit, or on an exception, nothing changes and nothing stays behind.
  {
    TAtomicFileStream f(P("old.bin"));
    f.WriteBuffer("junk", 4);
  }
  try {
    TAtomicFileStream f(P("old.bin"));
    f.WriteBuffer("junk", 4);
    throw EWriteError("made up");
  } catch (const EWriteError&) {
  }
  EXPECT_EQ(Read(P("old.bin")), "second version");
  EXPECT_EQ(vxtest::ListDir(dir.string()), "new.bin\nold.bin\n");
  ::umask(mask);
}

TEST_F(AtomicFile, EditsStartFromACopyOfTheFile) {
  Put(P("a.bin"), "0123456789");
  {
    TAtomicFileStream f(P("a.bin"), TAtomicFileStream::asExisting);
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Position(), 0);
    f.SetPosition(4);
    f.WriteBuffer("xy", 2);
    f.SetSize(8);
    EXPECT_EQ(Read(P("a.bin")), "0123456789");  // the file itself is untouched until Commit
    f.Commit();
  }
  EXPECT_EQ(Read(P("a.bin")), "0123xy67");
  EXPECT_THROW(TAtomicFileStream(P("missing.bin"), TAtomicFileStream::asExisting), EFOpenError);
  EXPECT_EQ(vxtest::ListDir(dir.string()), "a.bin\n");
}

TEST_F(AtomicFile, RefusesWhatIsNoWritableFile) {
  Put(P("ro.bin"), "keep me");
  ::chmod(P("ro.bin").c_str(), 0444);
  fs::create_directory(P("folder"));
  struct Case {
    std::string name;
    const char* why;
  } cases[] = {{P("ro.bin"), "Permission denied"}, {P("folder"), "Is a directory"},
               {P("nofolder/x.bin"), "No such file"}, {"", "No file name"}};
  for (const auto& c : cases) {
    try {
      Save(c.name, "new");
      ADD_FAILURE() << c.name << " was written";
    } catch (const EFCreateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Read(P("ro.bin")), "keep me");
  EXPECT_TRUE(fs::is_directory(P("folder")));
  EXPECT_EQ(vxtest::ListDir(dir.string()), "folder\nro.bin\n");
}

TEST_F(AtomicFile, FollowsALinkToItsTarget) {
  Put(P("target.bin"), "old");
  fs::create_symlink("target.bin", P("link.bin"));
  Save(P("link.bin"), "through the link");
  EXPECT_TRUE(fs::is_symlink(P("link.bin")));
  EXPECT_EQ(Read(P("target.bin")), "through the link");
}

TEST_F(AtomicFile, AFullDiskFailsTheSaveAndKeepsThePreviousFile) {
  Put(P("a.bin"), "previous version");
  const std::string big(200000, 'z');
  const std::string small(1000, 'y');  // fits the stream's buffer: the error shows only when flushed
  for (const std::string* bytes : {&big, &small}) {
    vxtest::TFileSizeLimit limit(500);
    EXPECT_THROW(Save(P("a.bin"), *bytes), EWriteError);
  }
  EXPECT_EQ(Read(P("a.bin")), "previous version");
  EXPECT_EQ(vxtest::ListDir(dir.string()), "a.bin\n");
  // A plain file stream reports the same through Close.
  vxtest::TFileSizeLimit limit(500);
  TFileStream f(P("plain.bin"), fmCreate);
  f.WriteBuffer(small.data(), static_cast<int64_t>(small.size()));
  EXPECT_THROW(f.Close(), EWriteError);
}

// A folder that takes no new files (no write permission) still lets a user
// save over a file there that is writable, in place, as before; other users
// than root see the fallback taken.
TEST_F(AtomicFile, AWritableFileInAFolderThatTakesNoNewFiles) {
  fs::create_directory(P("locked"));
  const std::string f = P("locked/a.bin");
  Put(f, "old contents");
  ::chmod(P("locked").c_str(), 0555);
  {
    TAtomicFileStream s(f);
    if (::geteuid() != 0) {
      EXPECT_TRUE(s.InPlace());
    }
    s.WriteBuffer("new", 3);
    s.Commit();
  }
  EXPECT_EQ(Read(f), "new");
  {
    TAtomicFileStream s(f, TAtomicFileStream::asExisting);
    s.Seek(0, soEnd);
    s.WriteBuffer("er", 2);
    s.Commit();
  }
  EXPECT_EQ(Read(f), "newer");
  EXPECT_EQ(vxtest::ListDir(P("locked")), "a.bin\n");
  // A new file cannot be made there at all (for users other than root).
  if (::geteuid() != 0) {
    EXPECT_THROW(TAtomicFileStream(P("locked/b.bin")), EFCreateError);
  }
}
