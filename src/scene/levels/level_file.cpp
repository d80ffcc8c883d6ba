#include "scene/levels/level_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/device/read_regular_file.h"

namespace levels {
namespace {

using nlohmann::json;

// Collects errors with their JSON pointers while reading one file.
struct Reader {
  std::string file;
  std::vector<LoadError> errors;

  void fail(const std::string& ptr, const std::string& reason) {
    errors.push_back({file, ptr, reason});
  }

  const json* field(const json& obj, const std::string& base, const char* name, bool required) {
    auto it = obj.find(name);
    if (it == obj.end()) {
      if (required) fail(base + "/" + name, "missing field");
      return nullptr;
    }
    return &*it;
  }

  bool number(const json& v, const std::string& ptr, float& out, float lo, float hi) {
    if (!v.is_number()) {
      fail(ptr, "expected a number");
      return false;
    }
    double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "out of range (%g to %g)", lo, hi);
      fail(ptr, buf);
      return false;
    }
    out = static_cast<float>(d);
    return true;
  }

  void optNumber(const json& obj, const std::string& base, const char* name, float& out, float lo,
                 float hi) {
    if (auto* v = field(obj, base, name, false)) number(*v, base + "/" + name, out, lo, hi);
  }

  bool string(const json& v, const std::string& ptr, std::string& out) {
    if (!v.is_string()) {
      fail(ptr, "expected a string");
      return false;
    }
    out = v.get<std::string>();
    return true;
  }

  bool point(const json& v, const std::string& ptr, eng::Vec2& out, float lo, float hi) {
    if (!v.is_array() || v.size() != 2) {
      fail(ptr, "expected [x, y]");
      return false;
    }
    bool ok = number(v[0], ptr + "/0", out.x, lo, hi);
    ok = number(v[1], ptr + "/1", out.y, lo, hi) && ok;
    return ok;
  }
};

constexpr float kMaxCoord = 5000;
constexpr float kMaxSlope = 1.0f;  // 45 degrees: steeper is a wall, not a road

const char* kKinds[] = {"rock", "crate", "sign", "barrier", "log", "plank", "bridge", "buoy"};

bool knownKind(const std::string& k) {
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* n) { return k == n; });
}

bool knownSceneryKind(const std::string& k) {
  return std::any_of(std::begin(kSceneryKinds), std::end(kSceneryKinds),
                     [&](const char* n) { return k == n; });
}

// A prop must stand on the ground line: its footprint along x clear of every
// gap (only a bridge spans one) and inside the ground's ends, and a given
// height must put its body across the line, not above or under it.
void checkPropFooting(Reader& r, const Level& lv) {
  // Course units; room for the rounding of generated files.
  constexpr float kTouch = 0.05f;
  for (size_t i = 0; i < lv.props.size(); ++i) {
    const Prop& p = lv.props[i];
    const std::string ptr = "/props/" + std::to_string(i);
    const float a = eng::deg2rad(p.angle);
    const float halfW =
        0.5f * (std::fabs(std::cos(a)) * p.size.x + std::fabs(std::sin(a)) * p.size.y);
    const float x0 = p.x - halfW, x1 = p.x + halfW;
    if (x0 < lv.ground.front().x || x1 > lv.ground.back().x) {
      r.fail(ptr + "/x", "stands beyond the ends of the ground");
      continue;
    }
    if (p.kind != "bridge") {
      bool over = false;
      for (const eng::Vec2& g : lv.gaps) {
        if (x1 > g.x && x0 < g.y) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "stands over the gap from %g to %g", g.x, g.y);
          r.fail(ptr + "/x", buf);
          over = true;
          break;
        }
      }
      if (over) continue;
    }
    if (!p.y) continue;
    // The builder centres a bridge on its height and stands anything else on it.
    const float bottom = p.kind == "bridge" ? *p.y - p.size.y * 0.5f : *p.y;
    const float ground = lv.groundAt(p.x);
    if (ground < bottom - kTouch || ground > bottom + p.size.y + kTouch)
      r.fail(ptr + "/y", "off the ground line: the prop neither rests on nor sinks into it");
  }
}

// A list longer than its limit is refused before any of it is read: a course
// is built in time that grows with its lists, and the limits are what the game
// is proven to run within.
bool withinLimit(Reader& r, const json& list, const std::string& ptr, size_t limit,
                 const char* what) {
  if (!list.is_array() || list.size() <= limit) return true;
  r.fail(ptr, std::to_string(list.size()) + " " + what + ", more than the limit of " +
                  std::to_string(limit));
  return false;
}

}  // namespace

float Level::groundAt(float x) const {
  if (ground.empty()) return 0;
  if (x <= ground.front().x) return ground.front().y;
  if (x >= ground.back().x) return ground.back().y;
  auto it = std::upper_bound(ground.begin(), ground.end(), x,
                             [](float v, const eng::Vec2& p) { return v < p.x; });
  const eng::Vec2& b = *it;
  const eng::Vec2& a = *(it - 1);
  float t = (x - a.x) / (b.x - a.x);
  return a.y + (b.y - a.y) * t;
}

bool Level::inGap(float x) const {
  for (auto& g : gaps)
    if (x > g.x && x < g.y) return true;
  return false;
}

std::string LoadError::message() const {
  return pointer.empty() ? file + ": " + reason : file + ": " + pointer + ": " + reason;
}

LoadResult parseLevel(const std::string& text, const std::string& fileName) {
  Reader r{fileName, {}};
  LoadResult out;
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    r.fail("", "not valid JSON");
    out.errors = std::move(r.errors);
    return out;
  }
  if (!doc.is_object()) {
    r.fail("", "expected a JSON object");
    out.errors = std::move(r.errors);
    return out;
  }
  Level lv;
  if (auto* v = r.field(doc, "", "name", true)) r.string(*v, "/name", lv.name);
  if (auto* v = r.field(doc, "", "name_ru", false)) r.string(*v, "/name_ru", lv.nameRu);
  if (auto* v = r.field(doc, "", "theme", true)) {
    std::string t;
    if (r.string(*v, "/theme", t)) {
      if (t == "summer")
        lv.theme = Theme::Summer;
      else if (t == "winter")
        lv.theme = Theme::Winter;
      else if (t == "autumn")
        lv.theme = Theme::Autumn;
      else
        r.fail("/theme", "unknown theme \"" + t + "\" (summer, winter, autumn)");
    }
  }
  if (auto* v = r.field(doc, "", "surface", true)) {
    std::string s;
    if (r.string(*v, "/surface", s)) {
      if (s == "grass")
        lv.surface = Surface::Grass;
      else if (s == "snow")
        lv.surface = Surface::Snow;
      else if (s == "ice")
        lv.surface = Surface::Ice;
      else if (s == "leaves")
        lv.surface = Surface::Leaves;
      else if (s == "mud")
        lv.surface = Surface::Mud;
      else
        r.fail("/surface", "unknown surface \"" + s + "\" (grass, snow, ice, leaves, mud)");
    }
  }
  bool groundOk = false;
  if (auto* v = r.field(doc, "", "ground", true)) {
    if (!v->is_array() || v->size() < 2) {
      r.fail("/ground", "expected an array of at least two [x, y] points");
    } else if (withinLimit(r, *v, "/ground", kMaxGroundPoints, "points")) {
      groundOk = true;
      for (size_t i = 0; i < v->size(); ++i) {
        eng::Vec2 p;
        std::string ptr = "/ground/" + std::to_string(i);
        if (!r.point((*v)[i], ptr, p, -kMaxCoord, kMaxCoord)) {
          groundOk = false;
          continue;
        }
        if (!lv.ground.empty()) {
          const eng::Vec2& prev = lv.ground.back();
          if (p.x <= prev.x) {
            r.fail(ptr + "/0", "x must grow from point to point");
            groundOk = false;
          } else if (std::fabs(p.y - prev.y) / (p.x - prev.x) > kMaxSlope) {
            r.fail(ptr, "slope steeper than 45 degrees: no truck climbs or descends that");
            groundOk = false;
          }
        }
        lv.ground.push_back(p);
      }
    }
  }
  bool finishOk = false;
  if (auto* v = r.field(doc, "", "finish", true))
    finishOk = r.number(*v, "/finish", lv.finish, 20, kMaxCourseLength);
  if (groundOk) {
    if (lv.ground.front().x > -10)
      r.fail("/ground/0/0", "the ground must start at x -10 or before (behind the spawn point)");
    if (finishOk && lv.ground.back().x < lv.finish + 15)
      r.fail("/ground", "the ground must reach at least 15 past the finish");
  }
  if (auto* v = r.field(doc, "", "gaps", false)) {
    if (!v->is_array()) {
      r.fail("/gaps", "expected an array of [x0, x1]");
    } else if (withinLimit(r, *v, "/gaps", kMaxGaps, "gaps")) {
      for (size_t i = 0; i < v->size(); ++i) {
        eng::Vec2 g;
        std::string ptr = "/gaps/" + std::to_string(i);
        if (!r.point((*v)[i], ptr, g, -kMaxCoord, kMaxCoord)) continue;
        if (g.y <= g.x)
          r.fail(ptr, "a gap must end after it starts");
        else if (g.x < 10)
          r.fail(ptr, "a gap must start 10 or more past the spawn point");
        else if (finishOk && g.y > lv.finish - 10)
          r.fail(ptr, "a gap must end 10 or more before the finish");
        else if (g.y - g.x > 12)
          r.fail(ptr, "a gap wider than 12 cannot be bridged");
        lv.gaps.push_back(g);
      }
    }
  }
  if (auto* v = r.field(doc, "", "props", false)) {
    if (!v->is_array()) {
      r.fail("/props", "expected an array");
    } else if (withinLimit(r, *v, "/props", kMaxProps, "props")) {
      for (size_t i = 0; i < v->size(); ++i) {
        const json& pj = (*v)[i];
        std::string ptr = "/props/" + std::to_string(i);
        if (!pj.is_object()) {
          r.fail(ptr, "expected an object");
          continue;
        }
        Prop p;
        if (auto* k = r.field(pj, ptr, "kind", true)) {
          if (r.string(*k, ptr + "/kind", p.kind) && !knownKind(p.kind))
            r.fail(ptr + "/kind", "unknown kind \"" + p.kind + "\"");
        }
        if (auto* x = r.field(pj, ptr, "x", true))
          r.number(*x, ptr + "/x", p.x, -kMaxCoord, kMaxCoord);
        if (auto* y = r.field(pj, ptr, "y", false)) {
          float yy;
          if (r.number(*y, ptr + "/y", yy, -kMaxCoord, kMaxCoord)) p.y = yy;
        }
        if (auto* s = r.field(pj, ptr, "size", false)) {
          if (!s->is_array() || s->size() != 3) {
            r.fail(ptr + "/size", "expected [w, h, d]");
          } else {
            r.number((*s)[0], ptr + "/size/0", p.size.x, 0.05f, 50);
            r.number((*s)[1], ptr + "/size/1", p.size.y, 0.05f, 50);
            r.number((*s)[2], ptr + "/size/2", p.size.z, 0.05f, 50);
          }
        }
        if (auto* t = r.field(pj, ptr, "tag", false)) r.string(*t, ptr + "/tag", p.tag);
        if (auto* d = r.field(pj, ptr, "dynamic", false)) {
          if (!d->is_boolean())
            r.fail(ptr + "/dynamic", "expected true or false");
          else
            p.dynamic = d->get<bool>();
        }
        r.optNumber(pj, ptr, "mass", p.mass, 0.1f, 5000);
        r.optNumber(pj, ptr, "angle", p.angle, -90, 90);
        r.optNumber(pj, ptr, "z", p.z, -40, 40);
        lv.props.push_back(std::move(p));
      }
    }
  }
  if (auto* v = r.field(doc, "", "water", false)) {
    if (!v->is_array()) {
      r.fail("/water", "expected an array");
    } else if (withinLimit(r, *v, "/water", kMaxWaterBodies, "water bodies")) {
      for (size_t i = 0; i < v->size(); ++i) {
        const json& wj = (*v)[i];
        std::string ptr = "/water/" + std::to_string(i);
        if (!wj.is_object()) {
          r.fail(ptr, "expected an object");
          continue;
        }
        Water w;
        if (auto* f = r.field(wj, ptr, "x0", true))
          r.number(*f, ptr + "/x0", w.x0, -kMaxCoord, kMaxCoord);
        if (auto* f = r.field(wj, ptr, "x1", true))
          r.number(*f, ptr + "/x1", w.x1, -kMaxCoord, kMaxCoord);
        if (auto* f = r.field(wj, ptr, "level", true))
          r.number(*f, ptr + "/level", w.level, -kMaxCoord, kMaxCoord);
        if (w.x1 <= w.x0) r.fail(ptr + "/x1", "water must end after it starts");
        r.optNumber(wj, ptr, "z0", w.z0, -200, 200);
        r.optNumber(wj, ptr, "z1", w.z1, -200, 200);
        if (w.z1 <= w.z0) r.fail(ptr + "/z1", "water must reach further than it starts");
        if (auto* st = r.field(wj, ptr, "style", false)) {
          if (r.string(*st, ptr + "/style", w.style) && w.style != "river" && w.style != "lake" &&
              w.style != "sea")
            r.fail(ptr + "/style", "unknown style \"" + w.style + "\" (river, lake, sea)");
        }
        auto optWave = [&](const char* name, std::optional<float>& dst, float lo, float hi) {
          float val;
          if (auto* f = r.field(wj, ptr, name, false))
            if (r.number(*f, ptr + "/" + name, val, lo, hi)) dst = val;
        };
        optWave("amp", w.amp, 0, 5);
        optWave("freq", w.freq, 0, 10);
        optWave("steepness", w.steepness, 0, 10);
        optWave("velocity", w.velocity, -10, 10);
        for (auto [name, flag] :
             {std::pair{"flat", &w.flat}, std::pair{"underwaterView", &w.underwaterView}}) {
          if (auto* f = r.field(wj, ptr, name, false)) {
            if (!f->is_boolean())
              r.fail(ptr + "/" + name, "expected true or false");
            else
              *flag = f->get<bool>();
          }
        }
        if (auto* fl = r.field(wj, ptr, "floating", false)) {
          if (!fl->is_array()) {
            r.fail(ptr + "/floating", "expected an array");
          } else if (withinLimit(r, *fl, ptr + "/floating", kMaxFloatingProps, "floating props")) {
            for (size_t k = 0; k < fl->size(); ++k) {
              const json& fj = (*fl)[k];
              std::string fp = ptr + "/floating/" + std::to_string(k);
              FloatingProp f;
              if (!fj.is_object()) {
                r.fail(fp, "expected an object");
                continue;
              }
              if (auto* kk = r.field(fj, fp, "kind", true)) {
                if (r.string(*kk, fp + "/kind", f.kind) && f.kind != "crate" && f.kind != "buoy" &&
                    f.kind != "log")
                  r.fail(fp + "/kind",
                         "unknown floating kind \"" + f.kind + "\" (crate, buoy, log)");
              }
              if (auto* xx = r.field(fj, fp, "x", true)) r.number(*xx, fp + "/x", f.x, w.x0, w.x1);
              r.optNumber(fj, fp, "z", f.z, w.z0, w.z1);
              w.floating.push_back(f);
            }
          }
        }
        lv.water.push_back(std::move(w));
      }
    }
  }
  if (auto* v = r.field(doc, "", "scenery", false)) {
    if (!v->is_array()) {
      r.fail("/scenery", "expected an array");
    } else if (withinLimit(r, *v, "/scenery", kMaxScenery, "scenery items")) {
      for (size_t i = 0; i < v->size(); ++i) {
        const json& sj = (*v)[i];
        const std::string ptr = "/scenery/" + std::to_string(i);
        if (!sj.is_object()) {
          r.fail(ptr, "expected an object");
          continue;
        }
        Scenery sc;
        if (auto* k = r.field(sj, ptr, "kind", true)) {
          if (r.string(*k, ptr + "/kind", sc.kind) && !knownSceneryKind(sc.kind))
            r.fail(ptr + "/kind", "unknown scenery kind \"" + sc.kind + "\"");
        }
        if (auto* x = r.field(sj, ptr, "x", true))
          r.number(*x, ptr + "/x", sc.x, -kMaxCoord, kMaxCoord);
        // Behind the lane and on the land: it never stands between the
        // camera and the truck.
        r.optNumber(sj, ptr, "z", sc.z, 5, 13);
        r.optNumber(sj, ptr, "scale", sc.scale, 0.3f, 3);
        lv.scenery.push_back(std::move(sc));
      }
    }
  }
  if (groundOk && finishOk) checkPropFooting(r, lv);
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    static const char* fields[] = {"name", "name_ru", "theme", "surface", "ground",
                                   "gaps", "finish",  "props", "water",   "scenery"};
    if (std::none_of(std::begin(fields), std::end(fields),
                     [&](const char* f) { return it.key() == f; }))
      r.fail("/" + it.key(), "unknown field");
  }
  out.errors = std::move(r.errors);
  if (out.errors.empty()) out.level = std::move(lv);
  return out;
}

LoadResult loadLevelFile(const std::filesystem::path& file) {
  // Far above any course the game ships; a FIFO or device is never waited on.
  constexpr std::size_t kLevelFileMaxBytes = 16 * 1024 * 1024;
  eng::RegularFileRead read = eng::readRegularFile(file, kLevelFileMaxBytes);
  if (!read.ok()) {
    LoadResult r;
    r.errors.push_back({file.string(), "", read.reason});
    return r;
  }
  return parseLevel(read.text, file.string());
}

std::string levelFileName(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.json", n);
  return buf;
}

namespace {

// A missing level would start as a stand-in course: the folder is not sound.
void checkEveryLevelThere(const std::filesystem::path& dir, std::vector<LoadError>& errors) {
  for (int n = 1; n <= kLevelFileCount; ++n) {
    const std::filesystem::path f = dir / levelFileName(n);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f, ec))
      errors.push_back({f.string(), "",
                        "missing: level " + std::to_string(n) + " of " +
                            std::to_string(kLevelFileCount) + " has no file"});
  }
}

}  // namespace

std::vector<LoadError> checkLevelsDir(const std::filesystem::path& dir) {
  std::vector<LoadError> all;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    all.push_back({dir.string(), "", "not a folder"});
    return all;
  }
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) all.push_back({dir.string(), "", "holds no level files"});
  for (auto& f : files) {
    auto r = loadLevelFile(f);
    all.insert(all.end(), r.errors.begin(), r.errors.end());
  }
  if (!files.empty()) checkEveryLevelThere(dir, all);
  return all;
}

float surfaceFriction(Surface s) {
  switch (s) {
    case Surface::Grass:
      return 0.9f;
    case Surface::Snow:
      return 0.5f;
    case Surface::Ice:
      return 0.28f;
    case Surface::Leaves:
      return 0.7f;
    case Surface::Mud:
      return 0.6f;
  }
  return 0.8f;
}

const char* themeName(Theme t) {
  switch (t) {
    case Theme::Summer:
      return "summer";
    case Theme::Winter:
      return "winter";
    case Theme::Autumn:
      return "autumn";
  }
  return "summer";
}

const char* surfaceName(Surface s) {
  switch (s) {
    case Surface::Grass:
      return "grass";
    case Surface::Snow:
      return "snow";
    case Surface::Ice:
      return "ice";
    case Surface::Leaves:
      return "leaves";
    case Surface::Mud:
      return "mud";
  }
  return "grass";
}

}  // namespace levels
