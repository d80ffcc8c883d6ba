#include "scene/levels/level_file.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <version>

#include "platform/device/read_regular_file.h"

namespace levels {
namespace {

using Value = rapidjson::Value;

// An object's members by index: clang in C++20 mode finds the library's
// iterator comparisons ambiguous, so no loop compares two of them.
const rapidjson::Value::Member* members(const rapidjson::Value& obj) {
  return obj.MemberCount() ? &*obj.MemberBegin() : nullptr;
}

// Where a field sits, as a chain of the callers' frames: the JSON pointer is
// only spelled out when an error names it, not for each of thousands of points.
struct Path {
  const Path* parent = nullptr;
  const char* key = nullptr;  // null: an array index
  size_t index = 0;

  Path operator/(const char* k) const { return {this, k, 0}; }
  Path operator/(size_t i) const { return {this, nullptr, i}; }
  std::string str() const {
    if (!parent) return "";
    std::string s = parent->str();
    s += '/';
    s += key ? std::string(key) : std::to_string(index);
    return s;
  }
};
const Path kRoot;

// Collects errors with their JSON pointers while reading one file.
struct Reader {
  std::string file;
  std::vector<LoadError> errors;

  void fail(const Path& at, const std::string& reason) { failAt(at.str(), reason); }
  void failAt(std::string pointer, const std::string& reason) {
    errors.push_back({file, std::move(pointer), reason});
  }

  // The last member of that name: a repeated key means what its last
  // occurrence says, as in a JSON object read into a map.
  static const Value* member(const Value& obj, const char* name) {
    const size_t len = std::strlen(name);
    for (rapidjson::SizeType i = obj.MemberCount(); i-- > 0;) {
      const auto& m = members(obj)[i];
      if (m.name.GetStringLength() == len && std::memcmp(m.name.GetString(), name, len) == 0)
        return &m.value;
    }
    return nullptr;
  }

  const Value* field(const Value& obj, const Path& base, const char* name, bool required) {
    const Value* v = member(obj, name);
    if (!v && required) fail(base / name, "missing field");
    return v;
  }

  // Read for every point of a course: the check inline, the error out of line.
  bool number(const Value& v, const Path& at, float& out, float lo, float hi) {
    if (v.IsNumber()) {
      const double d = v.GetDouble();
      if (d >= lo && d <= hi) {
        out = static_cast<float>(d);
        return true;
      }
    }
    notANumberWithin(v, at, lo, hi);
    return false;
  }
  [[gnu::noinline]] void notANumberWithin(const Value& v, const Path& at, float lo, float hi) {
    if (!v.IsNumber()) {
      fail(at, "expected a number");
      return;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "out of range (%g to %g)", lo, hi);
    fail(at, buf);
  }

  void optNumber(const Value& obj, const Path& base, const char* name, float& out, float lo,
                 float hi) {
    if (auto* v = field(obj, base, name, false)) number(*v, base / name, out, lo, hi);
  }

  bool string(const Value& v, const Path& at, std::string& out) {
    if (!v.IsString()) {
      fail(at, "expected a string");
      return false;
    }
    out.assign(v.GetString(), v.GetStringLength());
    return true;
  }

  bool point(const Value& v, const Path& at, eng::Vec2& out, float lo, float hi) {
    if (!v.IsArray() || v.Size() != 2) {
      fail(at, "expected [x, y]");
      return false;
    }
    bool ok = number(v[0], at / size_t{0}, out.x, lo, hi);
    ok = number(v[1], at / size_t{1}, out.y, lo, hi) && ok;
    return ok;
  }
};

// An escaped low surrogate (DC00 to DFFF) with no high half before it: the
// parser writes it out as a surrogate's bytes, which are no UTF-8.
bool holdsLoneSurrogate(const Value& root) {
  std::vector<const Value*> todo{&root};
  auto bad = [](const Value& s) {
    const auto* c = reinterpret_cast<const unsigned char*>(s.GetString());
    for (size_t i = 0, n = s.GetStringLength(); i + 1 < n; ++i)
      if (c[i] == 0xED && c[i + 1] >= 0xA0) return true;
    return false;
  };
  while (!todo.empty()) {
    const Value& v = *todo.back();
    todo.pop_back();
    if (v.IsString() && bad(v)) return true;
    if (v.IsArray())
      for (const Value& e : v.GetArray()) todo.push_back(&e);
    if (v.IsObject())
      for (rapidjson::SizeType i = 0; i < v.MemberCount(); ++i) {
        const auto& m = members(v)[i];
        if (bad(m.name)) return true;
        todo.push_back(&m.value);
      }
  }
  return false;
}

const Value& at(const Value& array, size_t i) { return array[static_cast<rapidjson::SizeType>(i)]; }

// strtod of exactly n bytes: the text goes on after a number.
double strtodOf(const char* s, size_t n) { return std::strtod(std::string(s, n).c_str(), nullptr); }

// The nearest double to the grammar's number s, false for text it cannot read.
bool anyDecimal(const char* s, size_t n, double& d) {
#ifdef __cpp_lib_to_chars
  const auto [end, ec] = std::from_chars(s, s + n, d);
  // Beyond a double's range it is what strtod makes of it: too big is
  // infinite, too small zero or the nearest denormal.
  if (ec == std::errc::result_out_of_range)
    d = strtodOf(s, n);
  else if (ec != std::errc() || end != s + n)
    return false;
#else
  // The browser build's library has no from_chars for doubles; the game
  // never leaves the C locale, so strtod reads the same text the same way.
  d = strtodOf(s, n);
#endif
  return true;
}

// A number of at most 19 digits whose value is a whole significand up to 2^53
// times or over a power of ten up to 1e22, as nearly every number in a course
// is: both are exact doubles, so the one rounding of their product or quotient
// gives the nearest double, the same as a full conversion. False for any other
// number. s holds the grammar's number: -?digits(.digits)?([eE][+-]?digits)?
bool shortDecimal(const char* s, size_t n, double& out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = s;
  const char* const end = s + n;
  const bool negative = *p == '-';
  p += negative;
  uint64_t m = 0;
  int digits = 0, exp10 = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (; p < end && isDigit(*p); ++p, ++digits) m = m * 10 + static_cast<unsigned>(*p - '0');
  if (p < end && *p == '.')
    for (++p; p < end && isDigit(*p); ++p, ++digits, --exp10)
      m = m * 10 + static_cast<unsigned>(*p - '0');
  if (digits > 19) return false;  // m may have wrapped
  if (p < end) {                  // the exponent
    ++p;
    const bool down = *p == '-';
    p += *p == '-' || *p == '+';
    int e = 0;
    for (; p < end; ++p) {
      if (e > 1000) return false;
      e = e * 10 + (*p - '0');
    }
    exp10 += down ? -e : e;
  }
  if (m > (uint64_t{1} << 53) || exp10 < -22 || exp10 > 22) return false;
  const double d =
      exp10 < 0 ? static_cast<double>(m) / kPow10[-exp10] : static_cast<double>(m) * kPow10[exp10];
  out = negative ? -d : d;
  return true;
}

// Parse events into a document, each number read from its own text as the
// nearest double (the parser's own conversion is off for some, e.g. 0e42).
// An integer's zero is +0, as a JSON integer holds no sign of zero.
struct ExactNumbers {
  rapidjson::Document& doc;
  // Nesting allowed before the handler stops the parse (0: no limit).
  int maxDepth = 0;
  int depth = 0;
  bool tooDeep = false;
  bool enter() {
    tooDeep = maxDepth > 0 && ++depth > maxDepth;
    return !tooDeep;
  }
  bool Null() { return doc.Null(); }
  bool Bool(bool b) { return doc.Bool(b); }
  bool Int(int i) { return doc.Int(i); }
  bool Uint(unsigned i) { return doc.Uint(i); }
  bool Int64(int64_t i) { return doc.Int64(i); }
  bool Uint64(uint64_t i) { return doc.Uint64(i); }
  bool Double(double d) { return doc.Double(d); }
  // s: the number's text as the grammar passed it, n bytes within the text.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    double d = 0;
    if (!shortDecimal(s, n, d) && !anyDecimal(s, n, d)) return false;
    if (!std::isfinite(d)) return false;
    if (d == 0 && std::string_view(s, n).find_first_of(".eE") == std::string_view::npos) d = 0;
    return doc.Double(d);
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
  bool StartObject() { return enter() && doc.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType members) {
    --depth;
    return doc.EndObject(members);
  }
  bool StartArray() { return enter() && doc.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth;
    return doc.EndArray(elements);
  }
};

// The file's text as a document, or false when it is not JSON: strictly one
// value of valid UTF-8 (an optional byte-order mark before it), exact
// numbers, and no depth limit nor deep recursion on nested arrays. The
// document is parsed in place: its strings point into `buffer`, which the
// parse fills with a copy of the text and which must outlive the document.
bool parseJson(std::string_view text, rapidjson::Document& doc, std::string& buffer) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseValidateEncodingFlag | rapidjson::kParseInsituFlag;
  // The recursive parser is the quicker one, and a course nests four deep;
  // a file nested deeper than this is read again by the iterative one,
  // which keeps no call per level.
  constexpr int kRecursiveDepth = 32;
  bool ok = false, tooDeep = false;
  auto parse = [&](rapidjson::Document& d, auto flags, int maxDepth) {
    // The parse writes into its text, so each one starts from a fresh copy;
    // the text's end (or a NUL in it) ends the document either way.
    buffer.assign(text);
    rapidjson::InsituStringStream in(buffer.data());
    ExactNumbers handler{d, maxDepth};
    rapidjson::Reader reader;
    ok = !reader.Parse<decltype(flags)::value>(in, handler).IsError();
    tooDeep = handler.tooDeep;
    return ok;
  };
  auto recursive = [&](rapidjson::Document& d) {
    return parse(d, std::integral_constant<unsigned, kFlags>{}, kRecursiveDepth);
  };
  auto iterative = [&](rapidjson::Document& d) {
    return parse(d, std::integral_constant<unsigned, kFlags | rapidjson::kParseIterativeFlag>{}, 0);
  };
  doc.Populate(recursive);
  if (!ok && tooDeep) doc.Populate(iterative);
  if (!ok) return false;
  return text.find("\\u") == std::string_view::npos || !holdsLoneSurrogate(doc);
}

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
  const Path props = kRoot / "props";
  for (size_t i = 0; i < lv.props.size(); ++i) {
    const Prop& p = lv.props[i];
    const Path ptr = props / i;
    const float a = eng::deg2rad(p.angle);
    const float halfW =
        0.5f * (std::fabs(std::cos(a)) * p.size.x + std::fabs(std::sin(a)) * p.size.y);
    const float x0 = p.x - halfW, x1 = p.x + halfW;
    if (x0 < lv.ground.front().x || x1 > lv.ground.back().x) {
      r.fail(ptr / "x", "stands beyond the ends of the ground");
      continue;
    }
    if (p.kind != "bridge") {
      bool over = false;
      for (const eng::Vec2& g : lv.gaps) {
        if (x1 > g.x && x0 < g.y) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "stands over the gap from %g to %g", g.x, g.y);
          r.fail(ptr / "x", buf);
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
      r.fail(ptr / "y", "off the ground line: the prop neither rests on nor sinks into it");
  }
}

// A list longer than its limit is refused before any of it is read: a course
// is built in time that grows with its lists, and the limits are what the game
// is proven to run within.
bool withinLimit(Reader& r, const Value& list, const Path& at, size_t limit, const char* what) {
  if (!list.IsArray() || list.Size() <= limit) return true;
  r.fail(at, std::to_string(list.Size()) + " " + what + ", more than the limit of " +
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
  std::string buffer;
  rapidjson::Document doc;
  if (!parseJson(text, doc, buffer)) {
    r.fail(kRoot, "not valid JSON");
    out.errors = std::move(r.errors);
    return out;
  }
  if (!doc.IsObject()) {
    r.fail(kRoot, "expected a JSON object");
    out.errors = std::move(r.errors);
    return out;
  }
  const Path nameAt = kRoot / "name", nameRuAt = kRoot / "name_ru", themeAt = kRoot / "theme",
             surfaceAt = kRoot / "surface", groundAt = kRoot / "ground",
             finishAt = kRoot / "finish", gapsAt = kRoot / "gaps", propsAt = kRoot / "props",
             waterAt = kRoot / "water", sceneryAt = kRoot / "scenery";
  Level lv;
  if (auto* v = r.field(doc, kRoot, "name", true)) r.string(*v, nameAt, lv.name);
  if (auto* v = r.field(doc, kRoot, "name_ru", false)) r.string(*v, nameRuAt, lv.nameRu);
  if (auto* v = r.field(doc, kRoot, "theme", true)) {
    std::string t;
    if (r.string(*v, themeAt, t)) {
      if (t == "summer")
        lv.theme = Theme::Summer;
      else if (t == "winter")
        lv.theme = Theme::Winter;
      else if (t == "autumn")
        lv.theme = Theme::Autumn;
      else
        r.fail(themeAt, "unknown theme \"" + t + "\" (summer, winter, autumn)");
    }
  }
  if (auto* v = r.field(doc, kRoot, "surface", true)) {
    std::string s;
    if (r.string(*v, surfaceAt, s)) {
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
        r.fail(surfaceAt, "unknown surface \"" + s + "\" (grass, snow, ice, leaves, mud)");
    }
  }
  bool groundOk = false;
  if (auto* v = r.field(doc, kRoot, "ground", true)) {
    if (!v->IsArray() || v->Size() < 2) {
      r.fail(groundAt, "expected an array of at least two [x, y] points");
    } else if (withinLimit(r, *v, groundAt, kMaxGroundPoints, "points")) {
      groundOk = true;
      lv.ground.reserve(v->Size());
      for (size_t i = 0; i < v->Size(); ++i) {
        eng::Vec2 p;
        const Path ptr = groundAt / i;
        if (!r.point(at(*v, i), ptr, p, -kMaxCoord, kMaxCoord)) {
          groundOk = false;
          continue;
        }
        if (!lv.ground.empty()) {
          const eng::Vec2& prev = lv.ground.back();
          if (p.x <= prev.x) {
            r.fail(ptr / size_t{0}, "x must grow from point to point");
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
  if (auto* v = r.field(doc, kRoot, "finish", true))
    finishOk = r.number(*v, finishAt, lv.finish, 20, kMaxCourseLength);
  if (groundOk) {
    if (lv.ground.front().x > -10)
      r.fail(groundAt / size_t{0} / size_t{0},
             "the ground must start at x -10 or before (behind the spawn point)");
    if (finishOk && lv.ground.back().x < lv.finish + 15)
      r.fail(groundAt, "the ground must reach at least 15 past the finish");
  }
  if (auto* v = r.field(doc, kRoot, "gaps", false)) {
    if (!v->IsArray()) {
      r.fail(gapsAt, "expected an array of [x0, x1]");
    } else if (withinLimit(r, *v, gapsAt, kMaxGaps, "gaps")) {
      for (size_t i = 0; i < v->Size(); ++i) {
        eng::Vec2 g;
        const Path ptr = gapsAt / i;
        if (!r.point(at(*v, i), ptr, g, -kMaxCoord, kMaxCoord)) continue;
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
  if (auto* v = r.field(doc, kRoot, "props", false)) {
    if (!v->IsArray()) {
      r.fail(propsAt, "expected an array");
    } else if (withinLimit(r, *v, propsAt, kMaxProps, "props")) {
      for (size_t i = 0; i < v->Size(); ++i) {
        const Value& pj = at(*v, i);
        const Path ptr = propsAt / i;
        if (!pj.IsObject()) {
          r.fail(ptr, "expected an object");
          continue;
        }
        Prop p;
        if (auto* k = r.field(pj, ptr, "kind", true)) {
          if (r.string(*k, ptr / "kind", p.kind) && !knownKind(p.kind))
            r.fail(ptr / "kind", "unknown kind \"" + p.kind + "\"");
        }
        if (auto* x = r.field(pj, ptr, "x", true))
          r.number(*x, ptr / "x", p.x, -kMaxCoord, kMaxCoord);
        if (auto* y = r.field(pj, ptr, "y", false)) {
          float yy;
          if (r.number(*y, ptr / "y", yy, -kMaxCoord, kMaxCoord)) p.y = yy;
        }
        if (auto* s = r.field(pj, ptr, "size", false)) {
          const Path sizeAt = ptr / "size";
          if (!s->IsArray() || s->Size() != 3) {
            r.fail(sizeAt, "expected [w, h, d]");
          } else {
            r.number(at(*s, 0), sizeAt / size_t{0}, p.size.x, 0.05f, 50);
            r.number(at(*s, 1), sizeAt / size_t{1}, p.size.y, 0.05f, 50);
            r.number(at(*s, 2), sizeAt / size_t{2}, p.size.z, 0.05f, 50);
          }
        }
        if (auto* t = r.field(pj, ptr, "tag", false)) r.string(*t, ptr / "tag", p.tag);
        if (auto* d = r.field(pj, ptr, "dynamic", false)) {
          if (!d->IsBool())
            r.fail(ptr / "dynamic", "expected true or false");
          else
            p.dynamic = d->GetBool();
        }
        r.optNumber(pj, ptr, "mass", p.mass, 0.1f, 5000);
        r.optNumber(pj, ptr, "angle", p.angle, -90, 90);
        r.optNumber(pj, ptr, "z", p.z, -40, 40);
        lv.props.push_back(std::move(p));
      }
    }
  }
  if (auto* v = r.field(doc, kRoot, "water", false)) {
    if (!v->IsArray()) {
      r.fail(waterAt, "expected an array");
    } else if (withinLimit(r, *v, waterAt, kMaxWaterBodies, "water bodies")) {
      for (size_t i = 0; i < v->Size(); ++i) {
        const Value& wj = at(*v, i);
        const Path ptr = waterAt / i;
        if (!wj.IsObject()) {
          r.fail(ptr, "expected an object");
          continue;
        }
        Water w;
        if (auto* f = r.field(wj, ptr, "x0", true))
          r.number(*f, ptr / "x0", w.x0, -kMaxCoord, kMaxCoord);
        if (auto* f = r.field(wj, ptr, "x1", true))
          r.number(*f, ptr / "x1", w.x1, -kMaxCoord, kMaxCoord);
        if (auto* f = r.field(wj, ptr, "level", true))
          r.number(*f, ptr / "level", w.level, -kMaxCoord, kMaxCoord);
        if (w.x1 <= w.x0) r.fail(ptr / "x1", "water must end after it starts");
        r.optNumber(wj, ptr, "z0", w.z0, -200, 200);
        r.optNumber(wj, ptr, "z1", w.z1, -200, 200);
        if (w.z1 <= w.z0) r.fail(ptr / "z1", "water must reach further than it starts");
        if (auto* st = r.field(wj, ptr, "style", false)) {
          if (r.string(*st, ptr / "style", w.style) && w.style != "river" && w.style != "lake" &&
              w.style != "sea")
            r.fail(ptr / "style", "unknown style \"" + w.style + "\" (river, lake, sea)");
        }
        auto optWave = [&](const char* name, std::optional<float>& dst, float lo, float hi) {
          float val;
          if (auto* f = r.field(wj, ptr, name, false))
            if (r.number(*f, ptr / name, val, lo, hi)) dst = val;
        };
        optWave("amp", w.amp, 0, 5);
        optWave("freq", w.freq, 0, 10);
        optWave("steepness", w.steepness, 0, 10);
        optWave("velocity", w.velocity, -10, 10);
        for (auto [name, flag] :
             {std::pair{"flat", &w.flat}, std::pair{"underwaterView", &w.underwaterView}}) {
          if (auto* f = r.field(wj, ptr, name, false)) {
            if (!f->IsBool())
              r.fail(ptr / name, "expected true or false");
            else
              *flag = f->GetBool();
          }
        }
        if (auto* fl = r.field(wj, ptr, "floating", false)) {
          const Path floatingAt = ptr / "floating";
          if (!fl->IsArray()) {
            r.fail(floatingAt, "expected an array");
          } else if (withinLimit(r, *fl, floatingAt, kMaxFloatingProps, "floating props")) {
            for (size_t k = 0; k < fl->Size(); ++k) {
              const Value& fj = at(*fl, k);
              const Path fp = floatingAt / k;
              FloatingProp f;
              if (!fj.IsObject()) {
                r.fail(fp, "expected an object");
                continue;
              }
              if (auto* kk = r.field(fj, fp, "kind", true)) {
                if (r.string(*kk, fp / "kind", f.kind) && f.kind != "crate" && f.kind != "buoy" &&
                    f.kind != "log")
                  r.fail(fp / "kind",
                         "unknown floating kind \"" + f.kind + "\" (crate, buoy, log)");
              }
              if (auto* xx = r.field(fj, fp, "x", true)) r.number(*xx, fp / "x", f.x, w.x0, w.x1);
              r.optNumber(fj, fp, "z", f.z, w.z0, w.z1);
              w.floating.push_back(f);
            }
          }
        }
        lv.water.push_back(std::move(w));
      }
    }
  }
  if (auto* v = r.field(doc, kRoot, "scenery", false)) {
    if (!v->IsArray()) {
      r.fail(sceneryAt, "expected an array");
    } else if (withinLimit(r, *v, sceneryAt, kMaxScenery, "scenery items")) {
      for (size_t i = 0; i < v->Size(); ++i) {
        const Value& sj = at(*v, i);
        const Path ptr = sceneryAt / i;
        if (!sj.IsObject()) {
          r.fail(ptr, "expected an object");
          continue;
        }
        Scenery sc;
        if (auto* k = r.field(sj, ptr, "kind", true)) {
          if (r.string(*k, ptr / "kind", sc.kind) && !knownSceneryKind(sc.kind))
            r.fail(ptr / "kind", "unknown scenery kind \"" + sc.kind + "\"");
        }
        if (auto* x = r.field(sj, ptr, "x", true))
          r.number(*x, ptr / "x", sc.x, -kMaxCoord, kMaxCoord);
        // Behind the lane and on the land: it never stands between the
        // camera and the truck.
        r.optNumber(sj, ptr, "z", sc.z, 5, 13);
        r.optNumber(sj, ptr, "scale", sc.scale, 0.3f, 3);
        lv.scenery.push_back(std::move(sc));
      }
    }
  }
  if (groundOk && finishOk) checkPropFooting(r, lv);
  // Each unknown name once, in byte order, however often the file repeats it.
  static const char* fields[] = {"name", "name_ru", "theme", "surface", "ground",
                                 "gaps", "finish",  "props", "water",   "scenery"};
  std::vector<std::string> unknown;
  for (rapidjson::SizeType i = 0; i < doc.MemberCount(); ++i) {
    const auto& m = members(doc)[i];
    const std::string_view key(m.name.GetString(), m.name.GetStringLength());
    if (std::none_of(std::begin(fields), std::end(fields), [&](const char* f) { return key == f; }))
      unknown.emplace_back(key);
  }
  std::sort(unknown.begin(), unknown.end());
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  for (const std::string& key : unknown) r.failAt("/" + key, "unknown field");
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
