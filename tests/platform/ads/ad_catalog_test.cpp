/*
 * Checks how the ad catalogue is read, from the shipped file and from JSON text built in the
 * tests, and how the ad loading option is parsed. Loading reports problems as a list of messages
 * beside the catalogue, so the tests look at the errors first and at the ads after. A catalogue
 * with any of the tried faults must come back empty, and its message must name the file and the
 * place in the JSON.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/ads/house_ads.h"
#include "support/files.h"

namespace {

const std::string kAssets = std::string(CARGORUN_SOURCE_DIR) + "/assets/ads/house_ads.json";

TEST(AdCatalog, TheShippedCatalogueReadsInBothLanguages) {
  for (bool russian : {false, true}) {
    eng::AdCatalogLoad load = eng::loadAdCatalog(kAssets, russian);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(load.errors.empty()) << load.errors.front();
    ASSERT_FALSE(load.catalog.banners.empty());
    ASSERT_FALSE(load.catalog.videos.empty());
    for (const auto& ad : load.catalog.videos) {
      EXPECT_FALSE(ad.title.empty());
      EXPECT_GE(ad.seconds, 1);
    }
  }
  // The flag picks the language while loading, so the same banner must come back with two
  // different titles.
  auto ru = eng::loadAdCatalog(kAssets, true).catalog.banners[0].title;
  auto en = eng::loadAdCatalog(kAssets, false).catalog.banners[0].title;
  EXPECT_NE(ru, en);
}

// Each broken catalogue names the file and the field, and yields no ads at all.
TEST(AdCatalog, ProblemsNameTheFieldAndEmptyTheCatalogue) {
  // A valid entry that the cases below reuse, so each catalogue has one fault and the reported
  // place can only be that fault.
  const std::string ad =
      R"({"title": {"ru": "а", "en": "a"}, "caption": {"ru": "б", "en": "b"},
          "background": [1, 2, 3], "textColor": [4, 5, 6, 7], "seconds": 5})";
  struct Case {
    // The pointer is the path to the faulty value, with list positions counted from zero:
    // /videos/1/title/ru is the Russian title of the second video. Empty stands for the whole
    // document.
    std::string json, pointer;
  } cases[] = {
      {"{", ""},
      {"[]", ""},
      {R"({"videos": [)" + ad + "]}", "/banners"},
      {R"({"banners": [], "videos": [)" + ad + "]}", "/banners"},
      {R"({"banners": [)" + ad + R"(], "videos": [)" + ad + R"(, {"title": {"en": "x"}}]})",
       "/videos/1/title/ru"},
      {R"({"banners": [{"title": {"ru": "а", "en": "a"}, "caption": {"ru": "б", "en": "b"},
          "background": [1, 2, 300], "textColor": [4, 5, 6]}], "videos": [)" +
           ad + "]}",
       "/banners/0/background/2"},
      {R"({"banners": [)" + ad + R"(], "videos": [{"title": {"ru": "а", "en": "a"},
          "caption": {"ru": "б", "en": "b"}, "background": [1, 2, 3], "textColor": [4, 5, 6],
          "seconds": 0}]})",
       "/videos/0/seconds"},
  };
  // Copied to a vector so the store address cases can be added. Each cuts the closing brace off
  // the valid entry, appends a storeUrl and closes it again. The address with parentheses needs
  // its own raw string delimiter, as it contains the characters that would end a plain one.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A store page is opened in the browser: http(s) with a host, or refused.
  for (const char* url : {R"("ftp://store.test/x")", R"u("javascript:alert(1)")u", R"("https://")",
                          R"("https://a b.test")", "42"})
    all.push_back({R"({"banners": [)" + ad + R"(], "videos": [)" + ad.substr(0, ad.size() - 1) +
                       R"(, "storeUrl": )" + url + "}]}",
                   "/videos/0/storeUrl"});
  for (const auto& c : all) {
    SCOPED_TRACE(c.json);
    auto load = eng::parseAdCatalog(c.json, "ads.json", false);
    ASSERT_FALSE(load.errors.empty());
    // Other errors may be reported as well; one with the right prefix is enough. The colon after
    // the pointer keeps /videos/1 from matching a longer path such as /videos/10.
    bool named = false;
    for (const auto& e : load.errors)
      if (e.rfind("ads.json: " + c.pointer + ":", 0) == 0) named = true;
    EXPECT_TRUE(named) << load.errors.front();
    // Both lists must be empty even when the fault is in only one of them, so a half-read
    // catalogue is never used.
    EXPECT_TRUE(load.catalog.banners.empty());
    EXPECT_TRUE(load.catalog.videos.empty());
  }
  auto good = eng::parseAdCatalog(R"({"banners": [)" + ad + R"(], "videos": [)" + ad + "]}",
                                  "ads.json", true);
  ASSERT_TRUE(good.errors.empty()) << good.errors.front();
  EXPECT_EQ(good.catalog.banners[0].title, "а");
  // The optional fourth colour number is the alpha, scaled from 0-255 to 0-1, so 7 becomes 7 /
  // 255.
  EXPECT_EQ(good.catalog.banners[0].textColor.a, 7 / 255.0f);
  // storeUrl may be left out: that gives an empty string and no error.
  EXPECT_EQ(good.catalog.videos[0].storeUrl, "");
  auto store = eng::parseAdCatalog(R"({"banners": [)" + ad + R"(], "videos": [)" +
                                       ad.substr(0, ad.size() - 1) +
                                       R"(, "storeUrl": "https://store.test/ferry"}]})",
                                   "ads.json", false);
  ASSERT_TRUE(store.errors.empty()) << store.errors.front();
  EXPECT_EQ(store.catalog.videos[0].storeUrl, "https://store.test/ferry");
}

TEST(AdCatalog, AMissingFileIsAnErrorNotACrash) {
  auto load = eng::loadAdCatalog("/nonexistent/house_ads.json", false);
  ASSERT_EQ(load.errors.size(), 1u);
  // The message has to carry the path, or a wrong assets folder would be hard to trace.
  EXPECT_NE(load.errors[0].find("/nonexistent/house_ads.json"), std::string::npos);
}

TEST(AdLoading, ParsesTheThreeOptionWords) {
  EXPECT_EQ(eng::parseAdLoading("none"), eng::AdLoading::None);
  EXPECT_EQ(eng::parseAdLoading("instant"), eng::AdLoading::Instant);
  EXPECT_EQ(eng::parseAdLoading("normal"), eng::AdLoading::Normal);
  // The words are case-sensitive, and an unknown one gives no value instead of falling back to a
  // default.
  EXPECT_EQ(eng::parseAdLoading("Normal"), std::nullopt);
  EXPECT_EQ(eng::parseAdLoading(""), std::nullopt);
}

TEST(AdCatalog, AFifoAsTheCatalogueIsRefusedWithoutWaiting) {
  support::TempDir d;
  // A plain open of a FIFO for reading waits until something opens it for writing, and nothing
  // does here. The loader therefore has to refuse by file type; if it simply opened the path, this
  // test would hang instead of failing.
  ASSERT_EQ(::mkfifo((d / "house_ads.json").c_str(), 0600), 0);
  const eng::AdCatalogLoad load = eng::loadAdCatalog(d / "house_ads.json", false);
  ASSERT_EQ(load.errors.size(), 1u);
  EXPECT_NE(load.errors[0].find("house_ads.json: is not a regular file"), std::string::npos)
      << load.errors[0];
  EXPECT_TRUE(load.catalog.banners.empty());
}

}  // namespace
