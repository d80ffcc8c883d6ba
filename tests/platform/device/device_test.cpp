/*
 * Exercises the device layer: the Russian-locale decision, network reachability, opening of URLs,
 * the data folder, the log file and screen captures. Pure functions such as decideRussian and
 * reachabilityOf get tables of made-up input, and SystemDevice is then built on the real
 * environment or with a fake launcher. Several tests hold a devlog::Capture to see that a refusal
 * was also reported. The environment and the development log are shared by the whole process, so
 * the tests that change them undo it before they end.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include <map>

#include "platform/core/log.h"
#include "platform/device/file_screen_capture.h"
#include "platform/device/log_file.h"
#include "platform/device/system_device.h"
#include "support/files.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
using Env = std::map<std::string, std::string>;
// Builds a getenv look-alike over a map, with null for an absent name. The map is held by
// reference, so it must outlive the returned function; a temporary passed in lasts just to the end
// of the full expression, which is enough for a direct call.
std::function<const char*(const char*)> envOf(const Env& e) {
  return [&e](const char* n) -> const char* {
    auto it = e.find(n);
    return it == e.end() ? nullptr : it->second.c_str();
  };
}
}  // namespace

TEST(DeviceLocale, OverrideThenSdlThenEnvironment) {
  // The first source with an answer wins: the configured language, then the first SDL preference,
  // then the environment variables. A row such as "" with {"ru"} and LANG=en_US is therefore
  // Russian.
  struct Case {
    const char* lang;
    std::vector<std::string> sdl;
    Env env;
    bool russian;
  };
  const Case cases[] = {
      {"ru", {"en"}, {{"LANG", "en_US.UTF-8"}}, true},
      {"en", {"ru"}, {{"LANG", "ru_RU.UTF-8"}}, false},
      {"", {"ru"}, {{"LANG", "en_US.UTF-8"}}, true},
      {"", {"en", "ru"}, {}, false},  // the first preference decides
      {"", {}, {{"LANG", "ru_RU.UTF-8"}}, true},
      {"", {}, {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "en_GB"}}, false},  // LC_ALL first
      {"", {}, {{"LANG", "en_US"}, {"LC_MESSAGES", "ru_UA"}}, true},
      {"", {}, {{"LC_ALL", ""}, {"LANG", "ru"}}, true},  // empty is unset
      {"", {}, {{"LANG", "C"}}, false},
      {"", {}, {}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(decideRussian(c.lang, c.sdl, envOf(c.env)), c.russian) << "case " << i;
  }
  // The language part has to be exactly "ru" in either case, ended by the string's end or by one
  // of - _ @ and the dot. That is why "rus" and "rup_MK" fail although they begin with the same
  // two letters.
  for (const char* yes : {"ru", "RU", "ru-RU", "ru_RU.UTF-8", "ru@latin", "ru.KOI8-R"})
    EXPECT_TRUE(localeIsRussian(yes)) << yes;
  for (const char* no : {"", "r", "en", "rus", "rup_MK", "be_BY", "uk", "C.UTF-8"})
    EXPECT_FALSE(localeIsRussian(no)) << no;
}

TEST(DeviceLocale, TheDesktopLanguageIsReadOnceAndCached) {
  const char* lang = std::getenv("LANGUAGE");
  const std::string savedLanguage = lang ? lang : "";
  // A LANGUAGE value from the developer's shell could sway the answer, so it is removed before the
  // first device is built and put back at the end.
  unsetenv("LANGUAGE");
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  SystemDevice ru({.lang = "", .offline = false, .dataDir = "/nonexistent"});
  EXPECT_TRUE(ru.isRussianLocale());
  setenv("LC_ALL", "en_US.UTF-8", 1);
  // The environment now says English, yet the existing object keeps its first answer; the device
  // built next reads the new value.
  EXPECT_TRUE(ru.isRussianLocale());
  SystemDevice en({.lang = "", .offline = false, .dataDir = "/nonexistent"});
  EXPECT_FALSE(en.isRussianLocale());
  SystemDevice forced({.lang = "ru", .offline = false, .dataDir = "/nonexistent"});
  EXPECT_TRUE(forced.isRussianLocale());
  unsetenv("LC_ALL");
  if (lang) setenv("LANGUAGE", savedLanguage.c_str(), 1);
}

TEST(DeviceNetwork, ReachableOnlyThroughAnInterfaceThatIsUpNotLoopbackWithAnAddress) {
  using I = NetInterface;
  EXPECT_EQ(reachabilityOf({}), Reachability::NotReachable);
  // The flags after the name stand for up, loopback and having an address. This row and the next
  // two each break just one of the conditions, and one good interface beside a loopback is enough
  // for ViaLocalArea.
  EXPECT_EQ(reachabilityOf({I{"lo", true, true, true}}), Reachability::NotReachable);
  EXPECT_EQ(reachabilityOf({I{"eth0", false, false, true}}), Reachability::NotReachable);
  EXPECT_EQ(reachabilityOf({I{"eth0", true, false, false}}), Reachability::NotReachable);
  EXPECT_EQ(reachabilityOf({I{"lo", true, true, true}, I{"eth0", true, false, true}}),
            Reachability::ViaLocalArea);
  // The machine's own answer agrees with its interface list; --offline overrides it.
  SystemDevice online({.lang = "en", .offline = false, .dataDir = "/x"});
  EXPECT_EQ(online.reachability(), reachabilityOf(systemInterfaces()));
  SystemDevice offline({.lang = "en", .offline = true, .dataDir = "/x"});
  EXPECT_EQ(offline.reachability(), Reachability::NotReachable);
}

TEST(DeviceUrl, OnlyHttpAndHttpsReachTheLauncher) {
  // The launcher writes here through a reference, so the vector is declared before the device and
  // outlives it.
  std::vector<std::string> launched;
  SystemDevice dev(
      {.lang = "en", .offline = false, .dataDir = "/x", .launcher = [&](const std::string& u) {
         launched.push_back(u);
         return true;
       }});
  const std::vector<std::string> good = {"https://example.org/privacy", "http://a.b",
                                         "HTTPS://Example.org/x?y=1#z"};
  const std::vector<std::string> bad = {"",
                                        "example.org",
                                        "file:///etc/passwd",
                                        "javascript:alert(1)",
                                        "ftp://example.org",
                                        "https://",
                                        "https:///path",
                                        "https://a.b/x y",
                                        "https://a.b/\n--rm",
                                        "http://a.b/\x7f",
                                        "-https://a.b",
                                        "https://a.b;$(reboot)`x` "};
  for (auto& u : good) EXPECT_TRUE(dev.openUrl(u)) << u;
  // The capture starts after the accepted URLs, so its line count can be compared with the refused
  // ones alone.
  devlog::Capture log;
  for (auto& u : bad) EXPECT_FALSE(dev.openUrl(u)) << u;
  // Equality covers three things at once: no refused URL got to the launcher, the order was kept,
  // and the text was passed on unchanged, upper-case scheme included.
  EXPECT_EQ(launched, good);
  EXPECT_EQ(log.lines().size(), bad.size());
  EXPECT_TRUE(log.contains("refused"));
}

TEST(DeviceDataDir, XdgThenHome) {
  EXPECT_EQ(defaultDataDir(envOf({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}})),
            fs::path("/d/cargorun"));
  // A relative or empty XDG_DATA_HOME counts as unset, and HOME decides.
  EXPECT_EQ(defaultDataDir(envOf({{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}})),
            fs::path("/h/.local/share/cargorun"));
  EXPECT_EQ(defaultDataDir(envOf({{"XDG_DATA_HOME", ""}, {"HOME", "/h"}})),
            fs::path("/h/.local/share/cargorun"));
  // With neither variable set the result is still a usable, non-empty path.
  EXPECT_FALSE(defaultDataDir(envOf({})).empty());

  support::TempDir d;
  EXPECT_TRUE(ensureDir(d / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(d / "a" / "b"));
  support::writeText(d / "file", "x");
  devlog::Capture log;
  // A regular file stands where the parent folder would have to be, so creation fails and is
  // logged.
  EXPECT_FALSE(ensureDir(d / "file" / "sub"));
  EXPECT_TRUE(log.contains("cannot create"));
}

TEST(DeviceLog, LinesGoToTheLogFileAsWritten) {
  support::TempDir d;
  LogFile f;
  std::string error;
  ASSERT_TRUE(f.open(d / "dev.log", &error));
  // The first line is the file's own: it proves the file takes writes.
  const std::string head = "cargorun development log\n";
  devlog::write("Финиш");
  EXPECT_EQ(support::readText(d / "dev.log"), head + "Финиш\n");  // flushed at once
  f.close();
  // Once closed, the log file no longer receives lines; the content compared below is the same as
  // before.
  devlog::write("after close");
  EXPECT_EQ(support::readText(d / "dev.log"), head + "Финиш\n");
  EXPECT_FALSE(f.open(d / "missing" / "dev.log", &error));
  EXPECT_NE(error.find("missing/dev.log"), std::string::npos);
  // A device that opens but takes nothing (a full disk) is refused at once.
  EXPECT_FALSE(f.open("/dev/full", &error));
  EXPECT_EQ(error, "cannot write log file /dev/full: No space left on device");
}

TEST(DeviceScreenCapture, FileNamesAndRefusals) {
  EXPECT_EQ(screenshotPath("/d", "ScreenShot1"), fs::path("/d/screenshots/ScreenShot1"));
  EXPECT_EQ(screenshotPath("/d", "shot.png"), fs::path("/d/screenshots/shot.png"));
  // An empty path is the refusal. Both kinds of slash are refused, so a name cannot lead out of
  // the screenshots folder.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/x", "a\\b"})
    EXPECT_TRUE(screenshotPath("/d", bad).empty()) << bad;

  support::TempDir d;
  devlog::Capture log;
  // The second argument tells whether there is a renderer; without one a capture is logged and
  // dropped, not queued.
  FileScreenCapture headless(d.path(), false);
  headless.capture("ScreenShot1");
  EXPECT_TRUE(headless.takeRequests().empty());
  EXPECT_TRUE(log.contains("no renderer"));
  EXPECT_FALSE(fs::exists(d / "screenshots" / "ScreenShot1"));

  FileScreenCapture windowed(d.path(), true);
  windowed.capture("ScreenShot1");
  windowed.capture("../escape");
  windowed.capture("ScreenShot2");
  // Taking the requests hands them over in the order asked and empties the queue, so a second call
  // finds nothing. The refused name between the two good ones leaves no gap.
  EXPECT_EQ(windowed.takeRequests(),
            (std::vector<fs::path>{d / "screenshots/ScreenShot1", d / "screenshots/ScreenShot2"}));
  EXPECT_TRUE(windowed.takeRequests().empty());
  EXPECT_TRUE(log.contains("refused file name \"../escape\""));
}

TEST(DeviceScreenCapture, PngKeepsThePixelsTopRowFirst) {
  support::TempDir d;
  // Two rows, GL order (bottom first): bottom red, top blue.
  const uint8_t px[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  // The same pixels are written both ways. With bottomUp the rows are flipped and blue comes first
  // in the file, so img[0] is 0 and img[2] is 255; without it red stays first and the two values
  // swap.
  for (bool bottomUp : {true, false}) {
    const fs::path f = d / (bottomUp ? "up.png" : "down.png");
    ASSERT_TRUE(writePng(f, 2, 2, px, bottomUp));
    int w, h, n;
    // Asking for 4 channels makes each decoded pixel four bytes in RGBA order, so index 0 is red
    // and index 2 is blue, whatever channel count the file itself has.
    uint8_t* img = stbi_load(f.c_str(), &w, &h, &n, 4);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // The file's first row is the top of the picture.
    EXPECT_EQ(img[0], bottomUp ? 0 : 255) << bottomUp;
    EXPECT_EQ(img[2], bottomUp ? 255 : 0) << bottomUp;
    stbi_image_free(img);
  }
  devlog::Capture log;
  // A missing folder and a zero width each fail with one log line of their own.
  EXPECT_FALSE(writePng(d / "no" / "dir.png", 2, 2, px, false));
  EXPECT_FALSE(writePng(d / "empty.png", 0, 2, px, false));
  EXPECT_EQ(log.lines().size(), 2u);
}

// A symlink planted as a capture's name, or as the screenshots folder, is
// never written through.
TEST(DeviceScreenCapture, PlantedSymlinksAreNotFollowed) {
  support::TempDir d;
  support::writeText(d / "victim.txt", "victim");
  fs::create_directory(d / "screenshots");
  fs::create_symlink(d / "victim.txt", d / "screenshots" / "ScreenShot1");
  const uint8_t px[] = {1, 2, 3, 255};
  // The write succeeds by replacing the link with a real file, which leaves the link's target
  // untouched.
  ASSERT_TRUE(writePng(d / "screenshots" / "ScreenShot1", 1, 1, px, false));
  EXPECT_EQ(support::readText(d / "victim.txt"), "victim");
  EXPECT_FALSE(fs::is_symlink(d / "screenshots" / "ScreenShot1"));
  // Bytes 1 to 3 of the PNG signature spell its name; byte 0 is not a letter.
  EXPECT_EQ(support::readText(d / "screenshots" / "ScreenShot1").substr(1, 3), "PNG");

  support::TempDir other;
  fs::create_directory(other / "elsewhere");
  // The link leads to an existing folder, so a plain existence check would accept it; the capture
  // has to be refused all the same.
  fs::create_symlink(other / "elsewhere", other / "screenshots");
  devlog::Capture log;
  FileScreenCapture capture(other.path(), true);
  capture.capture("ScreenShot1");
  EXPECT_TRUE(capture.takeRequests().empty());
  EXPECT_TRUE(log.contains("cannot create"));
}
