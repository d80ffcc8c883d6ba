#include "platform/device/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include "platform/core/log.h"
#include "support/files.h"

using namespace eng;
namespace fs = std::filesystem;

TEST(PrefStore, RoundTripThroughTheFileAndDeleteAll) {
  support::TempDir d;
  const fs::path file = d / "sub" / "prefs.json";  // the folder is made on first save
  {
    PrefStore p(file);
    EXPECT_EQ(p.getInt("openedLevels"), 0);
    EXPECT_EQ(p.getInt("openedLevels", 7), 7);
    EXPECT_FALSE(p.hasKey("openedLevels"));
    p.setInt("openedLevels", 5);
    p.setInt("low", INT_MIN);
    p.setInt("high", INT_MAX);
    EXPECT_TRUE(p.save());
  }
  EXPECT_EQ(support::readText(file),
            "{\"high\":2147483647,\"low\":-2147483648,\"openedLevels\":5}\n");
  EXPECT_FALSE(fs::exists(d / "sub" / "prefs.json.tmp"));
  {
    PrefStore p(file);
    EXPECT_EQ(p.getInt("openedLevels"), 5);
    EXPECT_EQ(p.getInt("low"), INT_MIN);
    EXPECT_EQ(p.getInt("high"), INT_MAX);
    p.deleteAll();
    EXPECT_FALSE(p.hasKey("openedLevels"));
  }
  PrefStore p(file);
  EXPECT_EQ(p.getInt("openedLevels"), 0);
  EXPECT_FALSE(p.hasKey("high"));
}

TEST(PrefStore, BrokenFilesAreLoggedKeptAsideAndReadAsEmpty) {
  struct Case {
    const char* what;
    std::string text;
    const char* logged;
  };
  const Case cases[] = {
      {"empty", "", "is empty"},
      {"blank", " \n\t", "is empty"},
      {"truncated", "{\"openedLevels\": 5", "not valid JSON"},
      {"not json", "openedLevels=5", "not valid JSON"},
      {"binary", std::string("\0\x01\xff", 3), "not valid JSON"},
      {"array", "[5]", "not a JSON object"},
      {"number", "5", "not a JSON object"},
      {"string value", "{\"openedLevels\": \"5\"}", "\"openedLevels\""},
      {"float value", "{\"openedLevels\": 5.5}", "not a 32-bit integer"},
      {"bool value", "{\"openedLevels\": true}", "not a 32-bit integer"},
      {"null value", "{\"openedLevels\": null}", "not a 32-bit integer"},
      {"too big", "{\"openedLevels\": 2147483648}", "not a 32-bit integer"},
      {"too small", "{\"openedLevels\": -2147483649}", "not a 32-bit integer"},
      {"nested", "{\"openedLevels\": {\"a\": 1}}", "not a 32-bit integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempDir d;
    const fs::path file = d / "prefs.json";
    support::writeText(file, c.text);
    devlog::Capture log;
    PrefStore p(file);
    EXPECT_EQ(p.getInt("openedLevels"), 0);
    EXPECT_FALSE(p.hasKey("openedLevels"));
    EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(support::readText(d / "prefs.json.corrupt"), c.text);
    // The game goes on: the next save writes a sound file.
    p.setInt("openedLevels", 2);
    EXPECT_TRUE(p.save());
    EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 2);
  }
}

TEST(PrefStore, MissingFileReadsAsEmptyWithoutComplaint) {
  support::TempDir d;
  devlog::Capture log;
  PrefStore p(d / "prefs.json");
  EXPECT_EQ(p.getInt("openedLevels"), 0);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(fs::exists(d / "prefs.json.corrupt"));
}

// A save that stops half way (a full disk) leaves the old file as it was.
TEST(PrefStore, SaveThatFailsHalfWayKeepsThePreviousFile) {
  support::TempDir d;
  const fs::path file = d / "prefs.json";
  PrefStore p(file);
  p.setInt("openedLevels", 3);
  ASSERT_TRUE(p.save());
  const std::string before = support::readText(file);

  for (size_t cut : {size_t{0}, size_t{1}, size_t{10}}) {
    SCOPED_TRACE(cut);
    setPrefWriteLimitForTests([cut](size_t total) { return std::min(cut, total - 1); });
    devlog::Capture log;
    p.setInt("openedLevels", 9);
    EXPECT_FALSE(p.save());
    setPrefWriteLimitForTests({});
    EXPECT_TRUE(log.contains("cannot save"));
    EXPECT_EQ(support::readText(file), before);
    EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 3);
    EXPECT_FALSE(fs::exists(d / "prefs.json.tmp"));
  }
  // Memory keeps the new value, and the next good save stores it.
  EXPECT_TRUE(p.save());
  EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 9);
}

TEST(PrefStore, SaveIntoAReadOnlyFolderFailsAndKeepsTheFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  support::TempDir d;
  const fs::path file = d / "prefs.json";
  PrefStore p(file);
  p.setInt("openedLevels", 4);
  ASSERT_TRUE(p.save());
  ::chmod(d.path().c_str(), 0500);
  devlog::Capture log;
  p.setInt("openedLevels", 6);
  EXPECT_FALSE(p.save());
  ::chmod(d.path().c_str(), 0700);
  EXPECT_TRUE(log.contains("cannot save"));
  EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 4);
}

// A process killed at any moment of a save leaves either the old or the new
// value, never a broken file.
TEST(PrefStore, ChildKilledMidSaveAlwaysLeavesAReadableValue) {
  support::TempDir d;
  const fs::path file = d / "prefs.json";
  {
    PrefStore p(file);
    p.setInt("openedLevels", 1);
    ASSERT_TRUE(p.save());
  }
  devlog::setStderr(false);
  for (int round = 0; round < 40; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PrefStore p(file);
      // Padding makes each save long enough to be cut somewhere inside.
      for (int k = 0; k < 200; ++k) p.setInt("pad" + std::to_string(k), k);
      for (int v = 2;; ++v) {
        p.setInt("openedLevels", v);
        p.save();
      }
    }
    usleep(static_cast<useconds_t>(200 + (round * 397) % 3000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    devlog::Capture log;
    PrefStore p(file);
    EXPECT_GE(p.getInt("openedLevels"), 1) << "round " << round;
    EXPECT_TRUE(log.lines().empty()) << "round " << round << ": " << log.lines()[0];
    ASSERT_FALSE(fs::exists(d / "prefs.json.corrupt")) << "round " << round;
  }
  devlog::setStderr(true);
}
