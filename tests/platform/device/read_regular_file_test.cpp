/*
 * Runs readRegularFile over ordinary, linked, missing, oversized and special files, and checks the
 * status, the text and the error message of each result together.
 */
#include "platform/device/read_regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/files.h"

using eng::readRegularFile;
using Status = eng::RegularFileRead::Status;

TEST(ReadRegularFile, TakesOnlyARegularFileUnderItsCapAndNeverBlocks) {
  support::TempDir d;
  support::writeText(d / "ten.txt", "0123456789");
  support::writeText(d / "empty.txt", "");
  // If creating the FIFO failed, its row would test a missing file instead, so the test stops
  // here.
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  // A file the user linked in is read; a link to a device is not.
  std::filesystem::create_symlink(d / "ten.txt", d / "link.txt");
  std::filesystem::create_symlink("/dev/zero", d / "zero");
  struct Case {
    std::string file;
    size_t cap;
    Status status;
    const char* reason;  // in the error, after the file's name
  };
  // The cap is inclusive: ten bytes pass with a cap of 10 and are refused with 9. An empty file is
  // Ok too, so callers must look at the status, not at whether the text is empty.
  const Case cases[] = {
      {(d / "ten.txt").string(), 10, Status::Ok, ""},
      {(d / "link.txt").string(), 10, Status::Ok, ""},
      {(d / "zero").string(), 10, Status::Refused, "not a regular file"},
      {(d / "empty.txt").string(), 10, Status::Ok, ""},
      {(d / "ten.txt").string(), 9, Status::Refused, "larger than 9 bytes"},
      {(d / "absent.txt").string(), 10, Status::NotFound, "cannot be read"},
      // A FIFO with no writer would hold a blocking open forever.
      {(d / "fifo").string(), 10, Status::Refused, "not a regular file"},
      {"/dev/zero", 1024 * 1024, Status::Refused, "not a regular file"},
      {"/dev/full", 1024, Status::Refused, "not a regular file"},
      {d.path().string(), 10, Status::Refused, "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const eng::RegularFileRead r = readRegularFile(c.file, c.cap);
    EXPECT_EQ(r.status, c.status) << r.error;
    if (c.status == Status::Ok) {
      // The expected text is picked by the word "empty" in the path.
      EXPECT_EQ(r.text, c.file.find("empty") != std::string::npos ? "" : "0123456789");
      EXPECT_EQ(r.error, "");
    } else {
      // Searching backwards from position 0 can match at the start alone, so this is a prefix
      // test.
      EXPECT_EQ(r.error.rfind(c.file + ": ", 0), 0u) << r.error;
      EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
      EXPECT_EQ(r.text, "");
    }
  }
  EXPECT_NE(readRegularFile(d / "ten.txt", 4).error.find("larger than 4 bytes, the most taken"),
            std::string::npos);
}
