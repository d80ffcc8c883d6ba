#include "platform/device/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <set>

#include "platform/core/log.h"
#include "support/files.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
// The names in the store's folder, for checking that nothing is left over.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}
bool anyTempLeft(const fs::path& dir) {
  for (auto& n : namesIn(dir))
    if (n.find(".tmp") != std::string::npos) return true;
  return false;
}
}  // namespace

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
    EXPECT_FALSE(anyTempLeft(d.path()));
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

// Two processes saving on one store at the same time, while a third keeps
// reading it: no save fails, no reader ever sees a broken file, and a value
// kept with raiseInt ends at the highest either process saved, though each
// process only knows its own.
TEST(PrefStore, TwoProcessesSavingAtOnceNeverLoseOrBreakTheStore) {
  support::TempDir d;
  const fs::path file = d / "prefs.json";
  devlog::setStderr(false);
  std::vector<pid_t> children;
  for (int who = 0; who < 2; ++who) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PrefStore p(file);
      int failed = 0;
      for (int v = 1; v <= 300; ++v) {
        // One process saves the odd values, the other the even ones.
        p.raiseInt("openedLevels", 2 * v - who);
        p.setInt("writer" + std::to_string(who), v);
        if (!p.save()) ++failed;
      }
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  int reads = 0, last = 0;
  std::vector<int> exitCodes;
  while (exitCodes.size() < children.size()) {
    devlog::Capture log;
    PrefStore p(file);
    ++reads;
    ASSERT_TRUE(log.lines().empty()) << log.lines()[0];
    const int now = p.getInt("openedLevels");
    EXPECT_GE(now, last) << "the stored value went down";
    last = now;
    for (pid_t& c : children) {
      int status = 0;
      if (c > 0 && waitpid(c, &status, WNOHANG) == c) {
        exitCodes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
        c = 0;
      }
    }
  }
  devlog::setStderr(true);
  EXPECT_EQ(exitCodes, (std::vector<int>{0, 0})) << "a save failed";
  PrefStore p(file);
  EXPECT_EQ(p.getInt("openedLevels"), 600);
  EXPECT_EQ(p.getInt("writer0"), 300);
  EXPECT_EQ(p.getInt("writer1"), 300);
  EXPECT_FALSE(anyTempLeft(d.path()));
  EXPECT_FALSE(fs::exists(d / "prefs.json.corrupt"));
  EXPECT_GT(reads, 0);
}

// A process that loaded the store before another saved more: its smaller
// raise leaves the larger value, and its memory follows the file.
TEST(PrefStore, AStaleStoreNeverLowersARaisedValue) {
  support::TempDir d;
  const fs::path file = d / "prefs.json";
  PrefStore a(file), b(file);
  a.raiseInt("openedLevels", 7);
  ASSERT_TRUE(a.save());
  b.raiseInt("openedLevels", 6);
  ASSERT_TRUE(b.save());
  EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 7);
  EXPECT_EQ(b.getInt("openedLevels"), 7);
  // setInt is a plain write: the last save wins, and deleting all still resets.
  b.setInt("volume", 3);
  ASSERT_TRUE(b.save());
  a.setInt("volume", 1);
  ASSERT_TRUE(a.save());
  EXPECT_EQ(PrefStore(file).getInt("volume"), 1);
  EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 7);
  b.deleteAll();
  EXPECT_FALSE(PrefStore(file).hasKey("openedLevels"));
}

// Symlinks planted where the store writes are never followed: not the
// temporary file, the lock, nor the place a broken file is set aside.
TEST(PrefStore, PlantedSymlinksAreNeverWrittenThrough) {
  support::TempDir d;
  const fs::path file = d / "prefs.json";
  support::writeText(d / "victim.txt", "victim");
  for (const char* name : {"prefs.json.tmp", "prefs.json.lock", "prefs.json.corrupt"})
    fs::create_symlink(d / "victim.txt", d / name);
  support::writeText(file, "not json");
  devlog::Capture log;
  PrefStore p(file);
  EXPECT_TRUE(log.contains("kept aside as " + (d / "prefs.json.corrupt.1").string()));
  p.setInt("openedLevels", 3);
  EXPECT_TRUE(p.save());
  EXPECT_EQ(support::readText(d / "victim.txt"), "victim");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(support::readText(file), "{\"openedLevels\":3}\n");
  EXPECT_EQ(support::readText(d / "prefs.json.corrupt.1"), "not json");
  EXPECT_FALSE(fs::is_symlink(d / "prefs.json.lock"));
}

// Every broken file stays: a second one does not replace the first, which
// may hold the real progress; the log says where each went. A file with one
// bad value keeps all the good ones.
TEST(PrefStore, EverySetAsideCopyIsKeptAndGoodValuesSurvive) {
  support::TempDir d;
  const fs::path file = d / "prefs.json";
  support::writeText(file, "{\"openedLevels\": 17");
  {
    devlog::Capture log;
    PrefStore p(file);
    EXPECT_TRUE(log.contains("kept aside as " + (d / "prefs.json.corrupt").string()));
  }
  support::writeText(file, "[2]");
  {
    devlog::Capture log;
    PrefStore p(file);
    EXPECT_TRUE(log.contains("kept aside as " + (d / "prefs.json.corrupt.1").string()));
  }
  EXPECT_EQ(support::readText(d / "prefs.json.corrupt"), "{\"openedLevels\": 17");
  EXPECT_EQ(support::readText(d / "prefs.json.corrupt.1"), "[2]");

  const std::string mixed = "{\"openedLevels\": 17, \"volume\": \"loud\", \"x\": 1.5, \"y\": -4}";
  support::writeText(file, mixed);
  {
    devlog::Capture log;
    PrefStore p(file);
    EXPECT_EQ(p.getInt("openedLevels"), 17);
    EXPECT_EQ(p.getInt("y"), -4);
    EXPECT_FALSE(p.hasKey("volume"));
    EXPECT_TRUE(log.contains("\"volume\", \"x\"")) << log.lines()[0];
    EXPECT_TRUE(log.contains("a copy is kept as " + (d / "prefs.json.corrupt.2").string()));
  }
  EXPECT_EQ(support::readText(d / "prefs.json.corrupt.2"), mixed);
  // The store now reads cleanly, with what was good in it.
  devlog::Capture log;
  EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 17);
  EXPECT_TRUE(log.lines().empty());
}

// A store that is not a regular file, or too big, is refused at once (no
// wait for a FIFO's writer, no endless read of a device), set aside, and the
// next save writes a sound file in its place.
TEST(PrefStore, FifoDeviceOrOversizedStoreIsRefusedWithoutBlocking) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    const char* logged;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "not a regular file"},
      {"dev zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       "not a regular file"},
      {"oversized",
       [](const fs::path& f) {
         std::ofstream(f) << "{\"openedLevels\": 5" << std::string(kMaxPrefsBytes, ' ') << "}";
       },
       "larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempDir d;
    const fs::path file = d / "prefs.json";
    c.plant(file);
    devlog::Capture log;
    PrefStore p(file);
    EXPECT_EQ(p.getInt("openedLevels"), 0);
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_TRUE(fs::exists(fs::symlink_status(d / "prefs.json.corrupt")));
    p.setInt("openedLevels", 2);
    EXPECT_TRUE(p.save());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(PrefStore(file).getInt("openedLevels"), 2);
  }
}
