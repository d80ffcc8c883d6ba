/*
 * Checks how the settings file is chosen, read and validated. parseSettings takes the JSON text
 * and gives back the fields that passed together with a list of errors, each beginning with the
 * file name and a JSON pointer; loadSettings adds the file access, and loadSettingsLogged sends
 * the errors to the development log. A bad field costs its own value and leaves the others loaded.
 * A second theme runs through the tests: the ad key must not show up in a message, by whichever
 * way it got into the file.
 */
#include "platform/device/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "platform/device/system_device.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
// A well-formed key has 48 lower-case hexadecimal digits; the tests derive their bad keys from
// this one by changing case, length or the last character.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kUrl = "https://cargorun.example/privacy";

// Missing, wrong type and wrong form of each field: the field is named, the
// other field still loads, and the key's value appears in no message.
TEST(Settings, EachFieldIsValidatedOnItsOwnAndTheKeyNeverAppears) {
  // Right length, but the upper-case letters in the first group make it invalid.
  const std::string badKey = "0123456789ABCDEF0123456789abcdef0123456789abcdef";
  struct Case {
    std::string json;
    std::string key, url;  // what loads
    std::string errorAt;   // JSON pointer of the one expected error, "" for none
  } cases[] = {
      {R"({"adAppKey": ")" + kKey + R"(", "privacyPolicyUrl": ")" + kUrl + R"("})", kKey, kUrl, ""},
      {R"({"privacyPolicyUrl": ")" + kUrl + R"("})", "", kUrl, "/adAppKey"},
      {R"({"adAppKey": 12, "privacyPolicyUrl": ")" + kUrl + R"("})", "", kUrl, "/adAppKey"},
      {R"({"adAppKey": ")" + badKey + R"(", "privacyPolicyUrl": ")" + kUrl + R"("})", "", kUrl,
       "/adAppKey"},
      {R"({"adAppKey": ")" + kKey.substr(2) + R"(", "privacyPolicyUrl": ")" + kUrl + R"("})", "",
       kUrl, "/adAppKey"},
      {R"({"adAppKey": ")" + kKey + R"("})", kKey, "", "/privacyPolicyUrl"},
      {R"({"adAppKey": ")" + kKey + R"(", "privacyPolicyUrl": "ftp://x.org/p"})", kKey, "",
       "/privacyPolicyUrl"},
      {R"({"adAppKey": ")" + kKey + R"(", "privacyPolicyUrl": ["https://x.org"]})", kKey, "",
       "/privacyPolicyUrl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    eng::SettingsLoad load = eng::parseSettings(c.json, "settings.json");
    EXPECT_EQ(load.settings.adAppKey, c.key);
    EXPECT_EQ(load.settings.privacyPolicyUrl, c.url);
    if (c.errorAt.empty()) {
      // The streamed message is evaluated just when the check fails, and then the list has an
      // element, so front() is not called on an empty vector.
      EXPECT_TRUE(load.errors.empty()) << load.errors.front();
    } else {
      ASSERT_EQ(load.errors.size(), 1u);
      EXPECT_EQ(load.errors[0].rfind("settings.json: " + c.errorAt + ": ", 0), 0u)
          << load.errors[0];
    }
    for (const auto& e : load.errors) {
      EXPECT_EQ(e.find(badKey), std::string::npos) << e;
      // The shortened key is also a part of the full one, so this one search finds either of them.
      EXPECT_EQ(e.find(kKey.substr(2)), std::string::npos) << e;
    }
  }
}

// The render scale may be left out; a bad one is one error, full size, and
// the other fields load as ever.
TEST(Settings, ARenderScaleIsOptionalAndOutOfRangeOrNotANumberIsRefused) {
  // The value is pasted into the JSON as it stands, so "\"0.7\"" is a string and "null" a real
  // null. Both ends of the range are accepted: 0.5 loads, 0.49 falls back to 1 with an error.
  struct Case {
    std::string value;  // "" = left out
    float loads;
    bool error;
  } cases[] = {
      {"", 1, false},    {"0.7", 0.7f, false}, {"0.5", 0.5f, false}, {"1", 1, false},
      {"0.49", 1, true}, {"1.5", 1, true},     {"-1", 1, true},      {"\"0.7\"", 1, true},
      {"null", 1, true}, {"[0.7]", 1, true},   {"1e3", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string json = R"({"adAppKey": ")" + kKey + R"(", "privacyPolicyUrl": ")" + kUrl + "\"";
    if (!c.value.empty()) json += R"(, "renderScale": )" + c.value;
    json += "}";
    eng::SettingsLoad load = eng::parseSettings(json, "settings.json");
    EXPECT_FLOAT_EQ(load.settings.renderScale, c.loads);
    EXPECT_EQ(load.settings.adAppKey, kKey);
    EXPECT_EQ(load.settings.privacyPolicyUrl, kUrl);
    // This has to stop the test on a mismatch, because errors[0] is read next.
    ASSERT_EQ(load.errors.size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(
          load.errors[0].rfind("settings.json: /renderScale: expected a number from 0.5 to 1", 0),
          0u)
          << load.errors[0];
    }
  }
}

TEST(Settings, AFileThatIsNotAnObjectIsOneErrorAndNoSettings) {
  for (const char* text : {"", "{", "[1, 2]", "\"x\"", "null"}) {
    SCOPED_TRACE(text);
    auto load = eng::parseSettings(text, "s.json");
    ASSERT_EQ(load.errors.size(), 1u);
    // The JSON pointer of a whole document is the empty string, which leaves nothing between the
    // two colons.
    EXPECT_EQ(load.errors[0].rfind("s.json: : ", 0), 0u) << load.errors[0];
    EXPECT_TRUE(load.settings.adAppKey.empty());
    EXPECT_TRUE(load.settings.privacyPolicyUrl.empty());
  }
}

TEST(Settings, PrivacyUrlsMustBeHttpOrHttpsWithAHost) {
  // A port, when its colon is present, must be a number from 1 to 65535, so 65535 passes while 0,
  // 65536, "80x" and a bare colon fail. User info, blanks and a host that begins with a hyphen are
  // refused as well.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://cargorun.example/privacy", true},
      {"http://example.org", true},
      {"HTTPS://Example.org/a?b=c#d", true},
      {"https://example.org:8443/p", true},
      {"", false},
      {"https://", false},
      {"https:///path", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.org/privacy", false},
      {"https://exa mple.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--flag", false},
      {"https://user@example.org", false},
      {"https://example.org:", false},
      {"https://example.org:80x", false},
      {"https://-example.org", false},
      {"https://example.org:65535/p", true},
      {"https://example.org:1", true},
      {"https://example.org:99999", false},
      {"https://example.org:65536", false},
      {"https://example.org:0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(eng::isValidPrivacyUrl(c.url), c.ok) << c.url;
}

TEST(Settings, AnInvalidUrlIsQuotedSoItCannotForgeALogLine) {
  // In the raw string the \n is a backslash and a letter; the JSON parser turns it into a real
  // line break, which must not come out in the message.
  auto load = eng::parseSettings(
      R"({"adAppKey": ")" + kKey + R"(", "privacyPolicyUrl": "https://x.org/\nads: fine"})",
      "s.json");
  ASSERT_EQ(load.errors.size(), 1u);
  EXPECT_EQ(load.errors[0].find('\n'), std::string::npos);
}

// The key can reach a message only through the URL: its query is never shown,
// and a key before the query (host, path, user info) refuses the URL.
TEST(Settings, TheKeyNeverReachesAMessageThroughThePrivacyUrl) {
  const std::string typo = kKey.substr(0, 47) + "X";  // a mistyped key is still secret
  struct Case {
    std::string key, url;
    bool urlTaken;
  };
  // With a valid key the URL may carry it in the query, but not in the path, host or user info.
  // The rows with the mistyped key have a URL that is bad for another reason, so that an error
  // message quoting it is produced.
  const Case cases[] = {
      {kKey, "https://cargorun.example/privacy?app=" + kKey, true},
      {kKey, "https://cargorun.example/" + kKey + "/privacy", false},
      {kKey, "https://" + kKey + ".example/", false},
      {kKey, "https://x:" + kKey + "@cargorun.example/", false},
      {typo, "https://bad host/?app=" + typo + "#" + typo, false},
      {typo, "https://cargorun.example:99999/?app=" + typo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto load = eng::parseSettings(
        R"({"adAppKey": ")" + c.key + R"(", "privacyPolicyUrl": ")" + c.url + R"("})", "s.json");
    EXPECT_EQ(load.settings.privacyPolicyUrl.empty(), !c.urlTaken);
    // The first 40 characters are the same in the valid and the mistyped key, so a message that
    // shows most of the key is caught as well.
    for (const std::string& e : load.errors)
      EXPECT_EQ(e.find(c.key.substr(0, 40)), std::string::npos) << e;
    // The mistyped key adds an error of its own, so the check asks whether there are errors and
    // not how many.
    EXPECT_EQ(load.errors.empty(), c.urlTaken);
  }
  // The ? and # marks stay and what follows each becomes an ellipsis. User info before the host is
  // hidden likewise, while an @ in the path is left alone.
  EXPECT_EQ(eng::urlForLog("https://a.example:8080/p/q?app=1&b=2#f"),
            "https://a.example:8080/p/q?…#…");
  EXPECT_EQ(eng::urlForLog("https://u:pw@a.example/p@q"), "https://…@a.example/p@q");
  EXPECT_EQ(eng::urlForLog("not a url?x"), "not a url?…");
}

TEST(Settings, FileChoiceAndMissingFile) {
  support::TempDir dir("settings");
  fs::path data = dir.path() / "data", assets = dir.path() / "assets";
  fs::create_directories(data);
  fs::create_directories(assets);

  // The assets path is returned although no file is there yet; it is the last resort. A file in
  // the data folder goes before it, and an explicitly given path goes before both, even if it does
  // not exist.
  EXPECT_EQ(eng::chooseSettingsFile("", data, assets), assets / "settings.json");
  std::ofstream(data / "settings.json") << "{}";
  EXPECT_EQ(eng::chooseSettingsFile("", data, assets), data / "settings.json");
  EXPECT_EQ(eng::chooseSettingsFile(dir.path() / "mine.json", data, assets),
            dir.path() / "mine.json");

  eng::devlog::Capture log;
  // A missing file is told by fileFound and is not an error in the list; the logging variant still
  // names the file in the log.
  auto missing = eng::loadSettings(dir.path() / "none.json");
  EXPECT_FALSE(missing.fileFound);
  EXPECT_TRUE(missing.errors.empty());
  eng::Settings s = eng::loadSettingsLogged(dir.path() / "none.json");
  EXPECT_TRUE(s.adAppKey.empty());
  EXPECT_TRUE(log.contains("none.json"));

  fs::path good =
      support::writeText(dir / "good.json", R"({"adAppKey": ")" + kKey +
                                                R"(", "privacyPolicyUrl": ")" + kUrl + R"("})");
  // The line about the missing file is still in the capture and would spoil the check for silence
  // below.
  log.clear();
  s = eng::loadSettingsLogged(good);
  EXPECT_EQ(s.adAppKey, kKey);
  EXPECT_EQ(s.privacyPolicyUrl, kUrl);
  EXPECT_TRUE(log.lines().empty());

  // A bad key: one line that names the file and the field, never the value.
  const std::string bad = "0123456789abcdef0123456789abcdef0123456789abcdeX";
  fs::path badFile = support::writeText(
      dir / "bad.json", R"({"adAppKey": ")" + bad + R"(", "privacyPolicyUrl": ")" + kUrl + R"("})");
  log.clear();
  s = eng::loadSettingsLogged(badFile);
  EXPECT_TRUE(s.adAppKey.empty());
  EXPECT_EQ(s.privacyPolicyUrl, kUrl);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("bad.json"), std::string::npos);
  EXPECT_NE(log.lines()[0].find("/adAppKey"), std::string::npos);
  // Looking for the first 16 characters also catches a message that shows just the beginning of
  // the key.
  EXPECT_EQ(log.lines()[0].find(bad.substr(0, 16)), std::string::npos);
}

TEST(Settings, OnlyARegularFileIsReadAndNothingWaitsOnOpen) {
  support::TempDir dir("settings");
  // Nobody writes to this FIFO, so a blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "settings.json").c_str(), 0600), 0);
  // One byte over the cap is the smallest size that must be refused.
  support::writeText(dir / "big.json", std::string(eng::kSettingsMaxBytes + 1, ' '));
  for (const fs::path& file :
       {dir / "settings.json", fs::path("/dev/full"), fs::path("/dev/zero"), dir / "big.json"}) {
    SCOPED_TRACE(file.string());
    const auto load = eng::loadSettings(file);
    // A refused file counts as found, unlike a missing one, and so brings an error that starts
    // with its path.
    EXPECT_TRUE(load.fileFound);
    ASSERT_EQ(load.errors.size(), 1u);
    EXPECT_EQ(load.errors[0].rfind(file.string() + ": ", 0), 0u) << load.errors[0];
    EXPECT_TRUE(load.settings.adAppKey.empty());
  }
}

TEST(Settings, TheShippedDefaultsAreValid) {
  // Reads the real settings file from the source tree, whose root comes in as a macro, so a bad
  // edit to the shipped defaults fails here.
  auto load = eng::loadSettings(fs::path(CARGORUN_SOURCE_DIR) / "assets" / "settings.json");
  EXPECT_TRUE(load.fileFound);
  EXPECT_TRUE(load.errors.empty()) << load.errors.front();
  EXPECT_TRUE(eng::isValidAdAppKey(load.settings.adAppKey));
  EXPECT_TRUE(eng::isValidPrivacyUrl(load.settings.privacyPolicyUrl));
}

}  // namespace
