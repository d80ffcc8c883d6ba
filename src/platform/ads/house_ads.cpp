/*
 * Serves ads from a local JSON catalogue through the AdService interface, drawing them as ordinary
 * UI objects. initialise reads the catalogue and sets due times, onLateUpdate turns a passed due
 * time into a loaded flag, and show builds the next ad in rotation. A loaded banner can be shown
 * again and again, while a video uses up its load and closing it schedules the next one. Timing
 * runs on unscaled time, so loading and countdowns go on while the game's time scale is 0.
 */
#include "platform/ads/house_ads.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/device/read_regular_file.h"
#include "platform/device/settings.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace eng {
namespace {

// Roots are drawn in order: the ads sit over every game control.
constexpr int kBannerOrder = 900;
// Above the banner's order, so a video also covers the banner strip.
constexpr int kVideoOrder = 1000;

using nlohmann::json;

// Collects problems instead of stopping at the first, so one load reports them together, each with
// its file and JSON pointer. What a method returns after an error is only a filler: parseAdCatalog
// drops the whole catalogue once errors is not empty.
struct CatalogReader {
  std::string file;
  bool russian;
  std::vector<std::string> errors;

  void error(const std::string& pointer, const std::string& reason) {
    errors.push_back(file + ": " + pointer + ": " + reason);
  }

  // {"ru": "...", "en": "..."}: the device's language, English otherwise.
  std::string text(const json& ad, const std::string& at, const char* key) {
    auto it = ad.find(key);
    std::string p = at + "/" + key;
    if (it == ad.end() || !it->is_object()) {
      error(p, "expected an object with \"ru\" and \"en\" texts");
      return {};
    }
    // Both languages are checked though only one is used, so a missing translation is reported
    // whatever the device's language.
    for (const char* lang : {"ru", "en"}) {
      auto t = it->find(lang);
      if (t == it->end() || !t->is_string() || t->get_ref<const std::string&>().empty())
        error(p + "/" + lang, "expected a non-empty string");
    }
    auto pick = it->find(russian ? "ru" : "en");
    return pick != it->end() && pick->is_string() ? pick->get<std::string>() : std::string();
  }

  // [r, g, b] or [r, g, b, a] on 0..255.
  Color color(const json& ad, const std::string& at, const char* key) {
    auto it = ad.find(key);
    std::string p = at + "/" + key;
    if (it == ad.end() || !it->is_array() || (it->size() != 3 && it->size() != 4)) {
      error(p, "expected [r, g, b] or [r, g, b, a] with channels 0 to 255");
      return {};
    }
    // Alpha starts at 255, so a three-channel colour such as [10, 20, 30] comes out opaque.
    int ch[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < it->size(); ++i) {
      const json& v = (*it)[i];
      if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 255) {
        error(p + "/" + std::to_string(i), "expected an integer from 0 to 255");
        return {};
      }
      ch[i] = v.get<int>();
    }
    return Color::rgba8(ch[0], ch[1], ch[2], ch[3]);
  }

  // Reads one array of ads; `video` adds the checks for storeUrl and seconds. An empty array is an
  // error, which keeps the catalogue's lists non-empty once ads are on: show indexes them and
  // takes a remainder by their size.
  std::vector<HouseAd> list(const json& doc, const char* key, bool video) {
    std::vector<HouseAd> out;
    auto it = doc.find(key);
    std::string p = std::string("/") + key;
    if (it == doc.end() || !it->is_array() || it->empty()) {
      error(p, "expected a non-empty array of ads");
      return out;
    }
    for (size_t i = 0; i < it->size(); ++i) {
      const json& a = (*it)[i];
      std::string at = p + "/" + std::to_string(i);
      if (!a.is_object()) {
        error(at, "expected an object");
        continue;
      }
      HouseAd ad;
      ad.title = text(a, at, "title");
      ad.caption = text(a, at, "caption");
      ad.background = color(a, at, "background");
      ad.textColor = color(a, at, "textColor");
      if (video) {
        // Optional: a store page to open. Only http(s) with a host is taken.
        if (auto u = a.find("storeUrl"); u != a.end()) {
          if (!u->is_string() || !isValidPrivacyUrl(u->get_ref<const std::string&>()))
            error(at + "/storeUrl", "expected an http:// or https:// address with a host");
          else
            ad.storeUrl = u->get<std::string>();
        }
        auto s = a.find("seconds");
        // Unlike storeUrl, seconds is required. Both bounds are included: 1 and 60 pass, 0.5 does
        // not.
        if (s == a.end() || !s->is_number() || !(s->get<double>() >= 1 && s->get<double>() <= 60))
          error(at + "/seconds", "expected a number of seconds from 1 to 60");
        else
          ad.seconds = s->get<float>();
      }
      out.push_back(std::move(ad));
    }
    return out;
  }
};

// Makes sure there is a RectTransform before adding the widget, so callers can lay the object out
// without a null check.
template <class T>
T& addUi(GameObject& o) {
  if (!o.getComponent<RectTransform>()) o.addComponent<RectTransform>();
  return o.addComponent<T>();
}

Text& addLabel(Scene& s, GameObject& parent, const std::string& name, const std::string& text,
               Color color, float fontSize, Vec2 aMin, Vec2 aMax) {
  GameObject& o = s.createObject(name, &parent);
  Text& t = addUi<Text>(o);
  o.getComponent<RectTransform>()->stretch(aMin, aMax);
  t.text = text;
  t.color = color;
  t.fontSize = fontSize;
  // Labels let presses through to what lies under them; the "X" would otherwise cover its own
  // close button.
  t.raycastTarget = false;
  return t;
}

// What the countdown is for: the ad can be closed when it ends. A video
// shown at a level start gives nothing, so it promises nothing.
std::string countdownText(bool russian, int seconds) {
  return russian ? "Реклама. Закрыть можно через " + std::to_string(seconds) + " с"
                 : "Ad. You can close it in " + std::to_string(seconds) + " s";
}

}  // namespace

// The match is exact and case-sensitive: "Instant" gives nullopt, and the caller decides what to
// do then.
std::optional<AdLoading> parseAdLoading(std::string_view s) {
  if (s == "none") return AdLoading::None;
  if (s == "instant") return AdLoading::Instant;
  if (s == "normal") return AdLoading::Normal;
  return std::nullopt;
}

AdCatalogLoad parseAdCatalog(std::string_view text, const std::string& fileName, bool russian) {
  CatalogReader r{fileName, russian, {}};
  AdCatalogLoad out;
  // With exceptions off, malformed text comes back as a discarded value, which must be tested
  // before the document is used.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    r.error("", "not valid JSON");
  } else if (!doc.is_object()) {
    r.error("", "expected an object with \"banners\" and \"videos\"");
  } else {
    out.catalog.banners = r.list(doc, "banners", false);
    out.catalog.videos = r.list(doc, "videos", true);
  }
  out.errors = std::move(r.errors);
  // All or nothing: a single banner with a colour channel of 300 empties the videos too.
  if (!out.errors.empty()) out.catalog = {};
  return out;
}

AdCatalogLoad loadAdCatalog(const std::filesystem::path& file, bool russian) {
  RegularFileRead read = readRegularFile(file, kAdCatalogMaxBytes);
  if (!read.ok()) {
    AdCatalogLoad out;
    out.errors.push_back(read.error);
    return out;
  }
  return parseAdCatalog(read.text, file.string(), russian);
}

// Registers one shared object in two roles: as a system, for the onLateUpdate call that drives
// loading and the countdown, and as the AdService that the game looks up.
HouseAds& HouseAds::install(Scene& s, HouseAdsDef def) {
  auto ads = std::make_shared<HouseAds>(s, std::move(def));
  UiSystem::install(s);
  s.addSystem(ads);
  s.setService<AdService>(ads);
  return *ads;
}

HouseAds::HouseAds(Scene& s, HouseAdsDef def) : scene_(&s), def_(std::move(def)) {}

void HouseAds::initialise(const std::string& appKey, int adTypes, bool /*consent*/) {
  if (initialised_) {
    devlog::write("ads: initialise called again; ignored");
    return;
  }
  // Set before the checks below, so a first call that ends with ads off also counts, and a later
  // call with a better key is ignored.
  initialised_ = true;
  adTypes_ = adTypes;
  if (!isValidAdAppKey(appKey)) {
    // An empty key is what the settings loader hands on after it has said
    // why; only a bad key from elsewhere needs its own line.
    if (!appKey.empty()) devlog::write("ads: the ad application key is not valid; ads are off");
    return;
  }
  if (def_.loading == AdLoading::None) {
    devlog::write("ads: loading is off (--ads none)");
    return;
  }
  AdCatalogLoad load = loadAdCatalog(def_.catalogFile, def_.russian);
  for (const auto& e : load.errors) devlog::write("ads: " + e);
  if (!load.errors.empty()) {
    devlog::write("ads: no house ads to show; ads are off");
    return;
  }
  catalog_ = std::move(load.catalog);
  adsOn_ = true;
  double now = scene_->time().unscaledTime;
  double delay = def_.loading == AdLoading::Instant ? 0 : def_.loadDelaySeconds;
  // adTypes is a bit mask: kAdInitSet, 136, is 128 + 8 and so schedules both the video and the
  // banner.
  if (adTypes_ & (kAdBottomBanner | kAdBanner)) bannerDue_ = now + delay;
  if (adTypes_ & kAdRewardedVideo) videoDue_ = now + delay;
  // Instant loading is loaded the moment initialise returns.
  if (def_.loading == AdLoading::Instant) onLateUpdate(*scene_);
}

// Takes a single type code, not a mask: a combined value such as 136 falls to the default and
// gives false.
bool HouseAds::isLoaded(int adType) {
  switch (adType) {
    case kAdBanner:
    case kAdBottomBanner:
      return bannerLoaded_;
    case kAdRewardedVideo:
      return videoLoaded_;
    default:
      return false;
  }
}

// Needs the matching loaded flag and returns false without it. The index moves on after each ad
// and wraps round, so three banners run 0, 1, 2, 0.
bool HouseAds::show(int adType) {
  if (adType == kAdBanner || adType == kAdBottomBanner) {
    if (!bannerLoaded_) return false;
    buildBanner(catalog_.banners[nextBanner_]);
    nextBanner_ = (nextBanner_ + 1) % catalog_.banners.size();
    ++bannersShown_;
    return true;
  }
  if (adType == kAdRewardedVideo) {
    if (!videoLoaded_ || videoShown()) return false;
    // The load is spent here, and no new one is scheduled until closeVideo runs.
    videoLoaded_ = false;
    buildVideo(catalog_.videos[nextVideo_]);
    nextVideo_ = (nextVideo_ + 1) % catalog_.videos.size();
    ++videosShown_;
    return true;
  }
  return false;
}

bool HouseAds::bannerShown() const { return static_cast<bool>(banner_); }
// destroy takes effect only at the end of the frame, so the reference can still resolve just after
// a close. Testing destroyRequested makes the video count as gone at once.
bool HouseAds::videoShown() const { return video_ && !video_->destroyRequested(); }

int HouseAds::videoSecondsLeft() const {
  if (!videoShown()) return 0;
  double left = videoEnds_ - scene_->time().unscaledTime;
  // Rounds up, so 4.2 seconds left reads 5 and 0 appears only when the time is over. The small
  // subtraction keeps floating-point noise, such as 5.0000000001, from showing as 6.
  return left > 0 ? static_cast<int>(std::ceil(left - 1e-6)) : 0;
}

void HouseAds::scheduleVideoLoad() {
  if (!adsOn_ || !(adTypes_ & kAdRewardedVideo)) return;
  double delay = def_.loading == AdLoading::Instant ? 0 : def_.loadDelaySeconds;
  videoDue_ = scene_->time().unscaledTime + delay;
  // Instant loading sets the flag directly, without waiting for the next onLateUpdate; -1 marks
  // that no load is pending.
  if (def_.loading == AdLoading::Instant) {
    videoLoaded_ = true;
    videoDue_ = -1;
  }
}

void HouseAds::openStore(const std::string& url) {
  Device* d = scene_->service<Device>();
  if (!d || !isValidPrivacyUrl(url)) {
    devlog::write("ads: the store page cannot be opened");
    return;
  }
  ++storeOpens_;
  d->openUrl(url);
}

void HouseAds::closeVideo() {
  // A second press in the same frame ends here, so the video is not destroyed twice and its next
  // load is not scheduled again.
  if (!videoShown()) return;
  scene_->destroy(*video_);
  scheduleVideoLoad();
}

void HouseAds::onLateUpdate(Scene& s) {
  double now = s.time().unscaledTime;
  // A due time of -1 means nothing is pending; resetting it makes each scheduled load fire once.
  if (bannerDue_ >= 0 && now >= bannerDue_) {
    bannerLoaded_ = true;
    bannerDue_ = -1;
  }
  if (videoDue_ >= 0 && now >= videoDue_) {
    videoLoaded_ = true;
    videoDue_ = -1;
  }
  // Repeated each frame so that the strip follows a change of screen height or UI scale.
  if (banner_) layoutBanner();
  if (videoShown()) {
    int left = videoSecondsLeft();
    if (countdownText_) countdownText_->text = countdownText(def_.russian, left);
    // The end of the countdown does not close the video: it swaps the countdown for the close
    // button and leaves the closing to the player.
    if (left == 0) {
      if (countdown_) countdown_->setActive(false);
      if (close_ && !close_->activeSelf()) close_->setActive(true);
    }
  }
}

// Reserves the strip at the bottom of the screen and fits the ads to it. banner_ must be set,
// since it is dereferenced unchecked; callers test it or have just assigned it.
void HouseAds::layoutBanner() {
  auto* ui = scene_->service<UiSystem>();
  if (!ui) return;
  float inset = std::round(def_.bannerHeightFraction * static_cast<float>(ui->screenHeight()));
  ui->setBottomInset(inset);
  // The strip lies below the canvas, so its offsets reach down by the inset
  // in reference pixels.
  float s = ui->scale();
  // Converts screen pixels to reference pixels: an inset of 60 at scale 1.5 gives 40. A scale of 0
  // gives 0 instead of a division by zero.
  float down = s > 0 ? inset / s : 0;
  if (auto* rt = banner_->getComponent<RectTransform>())
    rt->stretch({0, 0}, {1, 0}, {0, -down}, {0, 0});
  // A running video is stretched down by the same amount, or the strip would stay uncovered below
  // it.
  if (video_)
    if (auto* rt = video_->getComponent<RectTransform>())
      rt->stretch({0, 0}, {1, 1}, {0, -down}, {0, 0});
}

void HouseAds::buildBanner(const HouseAd& ad) {
  // Only one banner exists at a time: the old one goes before banner_ is pointed at its successor.
  if (banner_) scene_->destroy(*banner_);
  Scene& s = *scene_;
  GameObject& root = s.createObject("ad_banner");
  Image& bg = addUi<Image>(root);
  root.getComponent<RectTransform>()->order = kBannerOrder;
  bg.color = ad.background;
  addLabel(s, root, "ad_banner_title", ad.title, ad.textColor, 26, {0.02f, 0.5f}, {0.98f, 1});
  addLabel(s, root, "ad_banner_caption", ad.caption, ad.textColor, 18, {0.02f, 0}, {0.98f, 0.5f});
  banner_ = root.ref();
  layoutBanner();
}

void HouseAds::buildVideo(const HouseAd& ad) {
  Scene& s = *scene_;
  GameObject& root = s.createObject("ad_video");
  Image& bg = addUi<Image>(root);
  root.getComponent<RectTransform>()->order = kVideoOrder;
  root.getComponent<RectTransform>()->stretch({0, 0}, {1, 1});
  // Catches every press: the game below does not react while the ad runs.
  bg.color = ad.background;
  addLabel(s, root, "ad_video_tag", def_.russian ? "Реклама" : "Ad", ad.textColor, 20,
           {0.02f, 0.9f}, {0.2f, 0.98f})
      .align = Text::Align::Left;
  addLabel(s, root, "ad_video_title", ad.title, ad.textColor, 64, {0.05f, 0.55f}, {0.95f, 0.75f});
  addLabel(s, root, "ad_video_caption", ad.caption, ad.textColor, 32, {0.05f, 0.38f},
           {0.95f, 0.52f});
  // A call to action, as store videos end with, only where there is a store
  // page to open: a plate that does nothing would promise what it cannot do.
  if (!ad.storeUrl.empty()) {
    GameObject& cta = s.createObject("ad_video_cta", &root);
    Image& plate = addUi<Image>(cta);
    cta.getComponent<RectTransform>()->stretch({0.38f, 0.24f}, {0.62f, 0.33f});
    plate.color = ad.textColor;
    // The address is copied into the handler, which runs long after the `ad` reference has gone
    // out of scope. Opening the store does not close the video.
    cta.addComponent<Button>().onClick = [this, url = ad.storeUrl] { openStore(url); };
    // The plate takes the ad's text colour, so its label takes the background colour to stay
    // readable.
    addLabel(s, cta, "ad_video_cta_label", def_.russian ? "Играть бесплатно" : "Play for free",
             ad.background, 30, {0, 0}, {1, 1});
  }
  // The text is filled in at once, rounded up as in videoSecondsLeft: 7.5 seconds starts at 8.
  Text& cd = addLabel(s, root, "ad_countdown",
                      countdownText(def_.russian, static_cast<int>(std::ceil(ad.seconds))),
                      ad.textColor, 28, {0.3f, 0.1f}, {0.7f, 0.18f});

  GameObject& close = s.createObject("ad_close", &root);
  Image& closeBg = addUi<Image>(close);
  close.getComponent<RectTransform>()->place({1, 1}, {-60, -60}, {80, 80});
  closeBg.color = Color(0, 0, 0, 0.6f);
  Button& b = close.addComponent<Button>();
  b.onClick = [this] { closeVideo(); };
  addLabel(s, close, "ad_close_label", "X", Color(1, 1, 1, 1), 40, {0, 0}, {1, 1});
  // Stays hidden until onLateUpdate sees the countdown reach 0, so the video cannot be closed
  // early.
  close.setActive(false);

  video_ = root.ref();
  countdown_ = cd.gameObject().ref();
  countdownText_ = Ref<Text>(&cd);
  close_ = close.ref();
  videoEnds_ = s.time().unscaledTime + ad.seconds;
  // With a banner up, the video must reach over the strip from its first frame; without one, the
  // full-canvas stretch above stands.
  if (banner_) layoutBanner();
}

}  // namespace eng
