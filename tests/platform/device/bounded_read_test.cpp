#include "platform/device/bounded_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/files.h"

using namespace eng;
namespace fs = std::filesystem;

// Every kind of path a user can hand the game is answered at once: no open
// waits for a writer and no read grows past the cap.
TEST(BoundedRead, OnlyRegularFilesUnderTheCapAreRead) {
  support::TempDir d;
  support::writeText(d / "small", "{\"a\":1}");
  support::writeText(d / "big", std::string(101, 'x'));
  ::mkfifo((d / "fifo").c_str(), 0600);
  fs::create_symlink(d / "small", d / "link");
  fs::create_symlink("/dev/zero", d / "zero");
  fs::create_directory(d / "dir");
  using S = BoundedRead::Status;
  struct Case {
    fs::path file;
    S status;
    const char* said;
  };
  const Case cases[] = {
      {d / "small", S::Ok, ""},
      {d / "link", S::Ok, ""},
      {d / "missing", S::Missing, "cannot read"},
      {d / "big", S::TooLarge, "larger than the limit of 100 bytes"},
      {d / "fifo", S::NotRegular, "not a regular file"},
      {d / "zero", S::NotRegular, "not a regular file"},
      {"/dev/full", S::NotRegular, "not a regular file"},
      {d / "dir", S::NotRegular, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    BoundedRead r = readBoundedFile(c.file, 100);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.error.find(c.said), std::string::npos) << r.error;
    if (c.status == S::Ok) {
      EXPECT_EQ(r.text, "{\"a\":1}");
    }
  }
  // Exactly at the cap is still read.
  support::writeText(d / "edge", std::string(100, 'y'));
  EXPECT_EQ(readBoundedFile(d / "edge", 100).text.size(), 100u);
}
