/*
 * Feeds course texts and files to the level reader and checks either the values of the Level that
 * comes back or the errors. Texts go through parseLevel under the made-up name t.json, so expected
 * messages begin with it; whole folders go through checkLevelsDir and single paths through
 * loadLevelFile. The tables mostly vary one thing in an otherwise sound course and look only at
 * the first error, so the order in which the reader reports problems is pinned as well as the
 * wording.
 */
#include "scene/levels/level_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/source_assets.h"

using namespace levels;

namespace {

// Optional fields appear both given and left out: the bridge has a y and the rock has none, the
// windmill has a z and a scale and the fence has neither. The bridge is 6 long at x 52, so it
// covers 49 to 55 and rests beyond both ends of the gap from 50 to 54.
const char* kGood = R"({
  "name": "Test", "theme": "winter", "surface": "ice",
  "ground": [[-20, 0], [0, 0], [40, 2], [120, 2]],
  "gaps": [[50, 54]],
  "finish": 100,
  "props": [{"kind": "bridge", "x": 52, "y": 1.85, "size": [6, 0.3, 3.4]},
            {"kind": "rock", "x": 30, "z": 6, "tag": "Untagged"}],
  "water": [{"x0": 48, "x1": 56, "level": -1, "floating": [{"kind": "buoy", "x": 52}]}],
  "name_ru": "Тест",
  "scenery": [{"kind": "windmill", "x": 4, "z": 12, "scale": 0.8}, {"kind": "fence", "x": -3}]
})";

// An empty string stands for a text without errors. Later errors are dropped, so a case with two
// faults is judged by the one reported first.
std::string firstError(const std::string& text) {
  auto r = parseLevel(text, "t.json");
  return r.errors.empty() ? "" : r.errors.front().message();
}

}  // namespace

// Values are read through r.level only after the check that there are no errors, which ends the
// test if it fails.
TEST(LevelFile, ReadsEveryPartOfAGoodCourse) {
  auto r = parseLevel(kGood, "t.json");
  ASSERT_TRUE(r.errors.empty()) << r.errors.front().message();
  const Level& lv = *r.level;
  EXPECT_EQ(lv.theme, Theme::Winter);
  EXPECT_EQ(lv.surface, Surface::Ice);
  EXPECT_EQ(lv.ground.size(), 4u);
  // x 20 is halfway from (0, 0) to (40, 2), so the height is 2 * 20 / 40 = 1. Before the first
  // point, as at -100, the line keeps that point's height.
  EXPECT_FLOAT_EQ(lv.groundAt(20), 1.0f);
  EXPECT_FLOAT_EQ(lv.groundAt(-100), 0.0f);
  EXPECT_TRUE(lv.inGap(52));
  EXPECT_FALSE(lv.inGap(49));
  ASSERT_EQ(lv.props.size(), 2u);
  EXPECT_FLOAT_EQ(*lv.props[0].y, 1.85f);
  EXPECT_FALSE(lv.props[1].y.has_value());
  EXPECT_FLOAT_EQ(lv.props[1].z, 6.0f);
  ASSERT_EQ(lv.water.size(), 1u);
  EXPECT_EQ(lv.water[0].floating.size(), 1u);
  EXPECT_EQ(lv.nameRu, "Тест");
  ASSERT_EQ(lv.scenery.size(), 2u);
  EXPECT_EQ(lv.scenery[0].kind, "windmill");
  EXPECT_FLOAT_EQ(lv.scenery[0].scale, 0.8f);
  // The fence gives neither z nor scale, so these two checks pin the defaults, 8 and 1.
  EXPECT_FLOAT_EQ(lv.scenery[1].z, 8.0f);
  EXPECT_FLOAT_EQ(lv.scenery[1].scale, 1.0f);
  // Only the order of the frictions is fixed here, ice below snow below grass, so the values can
  // be tuned without touching the test.
  EXPECT_LT(surfaceFriction(Surface::Ice), surfaceFriction(Surface::Snow));
  EXPECT_LT(surfaceFriction(Surface::Snow), surfaceFriction(Surface::Grass));
}

// The path in a message counts array items from 0: /ground/1/1 is the height of the second point.
TEST(LevelFile, EveryProblemNamesTheFileTheFieldAndTheReason) {
  struct Case {
    const char* text;
    const char* expected;  // start of the first error message
  };
  // The limits behind some cases: ground ending at 105 leaves 5 past a finish at 100 where 15 are
  // needed, a gap from 50 to 70 is 20 wide against 12, and a rise of 5 between x 10 and 11 is far
  // steeper than 45 degrees. A finish of 1e9 also lies beyond the ground, but its range is
  // reported first.
  const Case cases[] = {
      {"{", "t.json: not valid JSON"},
      {"[1,2]", "t.json: expected a JSON object"},
      {R"({"theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100})",
       "t.json: /name: missing field"},
      {R"({"name":1,"theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100})",
       "t.json: /name: expected a string"},
      {R"({"name":"a","theme":"spring","surface":"grass","ground":[[-20,0],[200,0]],"finish":100})",
       "t.json: /theme: unknown theme"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[10,"x"],[200,0]],"finish":100})",
       "t.json: /ground/1/1: expected a number"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[10,0],[5,0],[200,0]],"finish":100})",
       "t.json: /ground/2/0: x must grow"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[10,0],[11,5],[200,5]],"finish":100})",
       "t.json: /ground/2: slope steeper than 45 degrees"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":1e9})",
       "t.json: /finish: out of range"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[105,0]],"finish":100})",
       "t.json: /ground: the ground must reach at least 15 past the finish"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[0,0],[200,0]],"finish":100})",
       "t.json: /ground/0/0: the ground must start"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"gaps":[[50,70]]})",
       "t.json: /gaps/0: a gap wider than 12"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"props":[{"kind":"tree","x":5}]})",
       "t.json: /props/0/kind: unknown kind"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"props":[{"kind":"rock"}]})",
       "t.json: /props/0/x: missing field"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"water":[{"x0":5,"x1":2,"level":0}]})",
       "t.json: /water/0/x1: water must end after it starts"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"colour":"red"})",
       "t.json: /colour: unknown field"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"scenery":[{"kind":"castle","x":5}]})",
       "t.json: /scenery/0/kind: unknown scenery kind"},
      // Scenery in the lane or before it would stand between the camera and the truck.
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"scenery":[{"kind":"barn","x":5,"z":0}]})",
       "t.json: /scenery/0/z: out of range"},
      {R"({"name":"a","theme":"summer","surface":"grass","ground":[[-20,0],[200,0]],"finish":100,"name_ru":7})",
       "t.json: /name_ru: expected a string"},
  };
  for (const Case& c : cases) {
    std::string e = firstError(c.text);
    // rfind from position 0 can match only at the very start, so this is a starts-with test and
    // the rest of the message may vary.
    EXPECT_EQ(e.rfind(c.expected, 0), 0u) << "for " << c.text << "\n got: " << e;
  }
}

// Checks one folder that must give no errors and one that must give many: the temporary one holds
// a sound 01, a 02 that is not JSON, a 03 with only a name, and nothing else.
TEST(LevelFile, TheShippedCoursesAreAllValidAndCheckingAFolderReportsEveryBadFile) {
  const std::filesystem::path shipped =
      std::filesystem::path(support::useSourceAssets()) / "levels";
  auto errors = checkLevelsDir(shipped);
  for (auto& e : errors) ADD_FAILURE() << e.message();
  for (int n = 1; n <= 30; ++n)
    EXPECT_TRUE(std::filesystem::exists(shipped / levelFileName(n))) << levelFileName(n);

  const support::TempDir dir("levels-check");
  std::filesystem::copy_file(shipped / "01.json", dir / "01.json");
  support::writeText(dir / "02.json", "{ broken");
  support::writeText(dir / "03.json", R"({"name":"a"})");
  auto bad = checkLevelsDir(dir.path());
  ASSERT_GE(bad.size(), 2u);
  bool saw02 = false, saw03 = false;
  // One file can give several errors, so the flags gather over the whole list. The sound file must
  // not be named in any of them.
  for (auto& e : bad) {
    saw02 |= e.file.find("02.json") != std::string::npos;
    saw03 |= e.file.find("03.json") != std::string::npos;
    EXPECT_EQ(e.file.find("01.json"), std::string::npos) << e.message();
  }
  EXPECT_TRUE(saw02);
  EXPECT_TRUE(saw03);
  // Every level the game has needs its file.
  for (int n = 4; n <= kLevelFileCount; ++n) {
    // Files from 4 on were never written to the folder, so each must be reported as missing. Only
    // the end of the path is compared, since the folder's name differs from run to run.
    const std::string name = levelFileName(n);
    EXPECT_TRUE(std::any_of(bad.begin(), bad.end(), [&](const LoadError& e) {
      return e.file.ends_with(name) && e.reason.starts_with("missing");
    })) << name;
  }
}

// Each prop is put alone into the same course, so the index in a message is 0 throughout.
TEST(LevelFile, APropMustStandOnTheGroundLineAndNotOverAGap) {
  // Ground from -20 to 200, rising from 0 to 2 between 40 and 60; a gap 80..86.
  const std::string head = R"({"name":"a","theme":"autumn","surface":"leaves",
    "ground":[[-20,0],[40,0],[60,2],[200,2]],"gaps":[[80,86]],"finish":150,"props":[)";
  struct Case {
    const char* prop;
    const char* expected;  // start of the first error, "" for a sound course
  };
  // Footprints are traced from the centre: a barrier 2 long at 79.5 covers 78.5 to 80.5 and
  // crosses the gap's edge at 80, while at 78.9 it ends at 79.9. The bridge 8 long at 83 covers 79
  // to 87, with both ends on solid ground, and is accepted. At x 50 the ground is 1 high, so a y
  // of 2.5 is 1.5 above the line and -1.5 is 2.5 below it.
  const Case cases[] = {
      {R"({"kind":"rock","x":30,"z":6})", ""},
      {R"({"kind":"rock","x":83,"z":6})", "t.json: /props/0/x: stands over the gap from 80 to 86"},
      // The footprint counts: the centre is on solid ground, one end is not.
      {R"({"kind":"barrier","x":79.5,"z":6,"size":[2,0.9,0.3]})",
       "t.json: /props/0/x: stands over"},
      {R"({"kind":"barrier","x":78.9,"z":6,"size":[2,0.9,0.3]})", ""},
      {R"({"kind":"plank","x":84,"dynamic":true,"size":[1.6,0.08,3]})",
       "t.json: /props/0/x: stands over"},
      {R"({"kind":"bridge","x":83,"y":1.85,"size":[8,0.3,3.4]})", ""},
      {R"({"kind":"crate","x":-19.8})", "t.json: /props/0/x: stands beyond the ends"},
      // A given height: resting on the line or half sunk is fine, hovering or buried is not.
      {R"({"kind":"log","x":50,"y":0.87,"size":[0.35,0.35,3]})", ""},
      {R"({"kind":"rock","x":50,"y":1.0})", ""},
      {R"({"kind":"rock","x":50,"y":2.5})", "t.json: /props/0/y: off the ground line"},
      {R"({"kind":"rock","x":50,"y":-1.5})", "t.json: /props/0/y: off the ground line"},
      {R"({"kind":"bridge","x":83,"y":3,"size":[8,0.3,3.4]})",
       "t.json: /props/0/y: off the ground"},
  };
  for (const Case& c : cases) {
    // The head leaves its props array and the outer object open; the closing brackets here
    // complete the course.
    const std::string text = head + c.prop + "]}";
    std::string e = firstError(text);
    // A sound course needs a comparison of the whole string: rfind of an empty string at 0
    // succeeds for any text, so an unexpected error would pass the starts-with test.
    if (*c.expected == '\0')
      EXPECT_EQ(e, "") << c.prop;
    else
      EXPECT_EQ(e.rfind(c.expected, 0), 0u) << c.prop << "\n got: " << e;
  }
}

// What counts as JSON and what its numbers say: strict, and each number the
// double nearest its text.
TEST(LevelFile, TheTextIsStrictJsonAndEveryNumberIsReadExactly) {
  // The head ends with a comma and the tail holds the last required fields, so a case can slip
  // extra fields in between.
  const std::string head = R"({"name":"a","theme":"summer","surface":"grass",)";
  const std::string tail = R"("ground":[[-20,0],[200,0]],"finish":100})";
  struct Case {
    std::string text;
    // Compared whole here, not just by its start.
    const char* expected;  // the first error, "" for a sound course
    float finish = 100;    // the finish read, for a sound course
  };
  // Nesting this deep would exhaust the stack of a reader that calls itself once per bracket. It
  // is tried as an unknown field's value, as the whole text, and below with no closing brackets.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // A leading byte order mark is skipped, and a zero byte ends the text; the explicit length 10
  // keeps that byte and what follows in the string. Of a repeated field the last value counts, so
  // finish 100 then 150 reads as 150. Unknown fields are reported by name order, not text order:
  // aa comes before the earlier zz. A number too large for a double, half of a surrogate pair and
  // broken UTF-8 all make the text invalid.
  const Case cases[] = {
      {"\xEF\xBB\xBF" + head + tail, ""},
      {head + tail + std::string("\0 trailing", 10), ""},
      {head + tail + " x", "t.json: not valid JSON"},
      {head + R"("ground":[[-20,0],[200,0]],"finish":1e400})", "t.json: not valid JSON"},
      {head + R"("ground":[[-20,0],[200,0]],"finish":99.999999999999999999999})", "", 100},
      {head + R"("ground":[[-20,0],[200,0]],"finish":0.5e2})", "", 50},
      {head + R"("ground":[[-20,0e42],[200,-0]],"finish":100})", ""},
      {head + R"("ground":[[-20,0],[200,0]],"finish":100,"finish":150})", "", 150},
      {head + R"("name_ru":"\udc00",)" + tail, "t.json: not valid JSON"},
      {head + R"("name_ru":"\ud83d\ude9a",)" + tail, ""},
      {head + "\"name_ru\":\"\xC3\x28\"," + tail, "t.json: not valid JSON"},
      {head + R"("zz":1,"aa":2,"zz":3,)" + tail, "t.json: /aa: unknown field"},
      {head + "\"deep\":" + deep + "," + tail, "t.json: /deep: unknown field"},
      {deep, "t.json: expected a JSON object"},
      {std::string(100000, '['), "t.json: not valid JSON"},
  };
  for (const Case& c : cases) {
    const LoadResult r = parseLevel(c.text, "t.json");
    const std::string e = r.errors.empty() ? "" : r.errors.front().message();
    // Cut short so that a failing case with 100000 brackets does not flood the output.
    const std::string shown = c.text.substr(0, 120);
    EXPECT_EQ(e, c.expected) << shown;
    if (*c.expected == '\0' && r.level) {
      EXPECT_EQ(r.level->finish, c.finish) << shown;
      EXPECT_EQ(r.level->ground[0].y, 0.0f) << shown;
      // -0 and +0 compare equal, so only the sign bit can tell them apart. The case with the
      // height -0 is the one that depends on this.
      EXPECT_FALSE(std::signbit(r.level->ground[1].y)) << shown << ": an integer's 0 is +0";
    }
  }
  // A repeated unknown name is named once.
  const LoadResult twice = parseLevel(head + R"("zz":1,"aa":2,"zz":3,)" + tail, "t.json");
  // Three unknown entries give two errors, aa first and then zz.
  ASSERT_EQ(twice.errors.size(), 2u);
  EXPECT_EQ(twice.errors[1].message(), "t.json: /zz: unknown field");
}

// However a number is written, short or long, it reads as the double nearest
// its text. 4097.000244140625 lies halfway between two floats: only the exact
// double gives the even one, one step off either way gives the other.
TEST(LevelFile, EveryWayOfWritingANumberReadsAsTheNearestDouble) {
  // The ground runs to 4999 so that a finish near 4097 still has the required stretch behind it.
  const std::string head = R"({"name":"a","theme":"summer","surface":"grass",)"
                           R"("ground":[[-20,0],[4999,0]],"finish":)";
  // 4097.0002441406250000001 is nearer the upper float, yet its nearest double is the halfway
  // value itself, which then rounds to the even float, 4097. Reading straight from text to float
  // would therefore fail this case.
  const char* numbers[] = {
      "4097.000244140625",
      "4.097000244140625e3",
      "409700024414062.5E-11",
      "40970002441406250000e-16",  // more digits than a whole number holds
      "0.00000000000000000000000000000004097000244140625e35",
      "4097.0002441406250000001",
      "4097.0002441406249999999",
      "900.7199254740993",         // one past 2^53 in its digits
      "18446744073709551621e-16",  // 2^64 + 5 in its digits
      "450.3599627370497",
      "25",
      "2.5e1",
      "250e-1",
      "1E+2",
      "0.000001e8",
      "20.000000000000001",
  };
  for (const char* n : numbers) {
    const LoadResult r = parseLevel(head + n + "}", "t.json");
    ASSERT_TRUE(r.level) << n << ": " << r.errors.front().message();
    // strtod gives the reference double, and the cast repeats the narrowing to the float that
    // finish holds. The comparison is exact, with no tolerance.
    EXPECT_EQ(r.level->finish, static_cast<float>(std::strtod(n, nullptr))) << n;
  }
}

// Opening a FIFO for reading normally blocks until something opens it for writing, which nothing
// here does, and /dev/zero never reaches an end. A loader that read before checking the file's
// type would hang on either one.
TEST(LevelFile, AFifoOrDeviceAsALevelFileIsRefusedWithoutWaiting) {
  support::TempDir d;
  ASSERT_EQ(::mkfifo((d / "01.json").c_str(), 0600), 0);
  for (const std::filesystem::path& file : {d / "01.json", std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(file.string());
    const LoadResult r = loadLevelFile(file);
    EXPECT_FALSE(r.level);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].message().find(file.string()), std::string::npos);
    EXPECT_NE(r.errors[0].message().find("not a regular file"), std::string::npos)
        << r.errors[0].message();
  }
}
