/*
 * Feeds command lines to parseOptions and checks what comes back: the filled options when the run
 * may go on, or an exit code with a message when it may not. The tests go through parse(), which
 * builds the argument array a real program start would pass. Exit code 0 belongs to help and
 * version requests, 2 to command lines that are refused. Script, settings and levels paths must
 * exist to be accepted, so the accepted cases create theirs in a TempDir.
 */
#include "app/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/files.h"

using app::parseOptions;
using app::ParseOutcome;

namespace {
// Takes args by value so that the program name can go in front, as argv[0]. The pointers in argv
// point into args and die with it on return, so the outcome can be used afterwards only if it
// holds its own copies.
ParseOutcome parse(std::vector<std::string> args) {
  args.insert(args.begin(), "cargorun");
  std::vector<const char*> argv;
  // Runs after the insert, which may move the strings and would leave earlier c_str() pointers
  // dangling. The loop variable is a reference for the same reason: a copy would die at each turn.
  for (auto& a : args) argv.push_back(a.c_str());
  return parseOptions(static_cast<int>(argv.size()), argv.data());
}
}  // namespace

TEST(AppOptions, EveryOptionReachesItsField) {
  support::TempDir d;
  // Existence is enough for the script here: the parser accepts an empty one, and reading its
  // actions is left to app/script.h.
  support::writeText(d / "s.jsonl", "");
  support::writeText(d / "settings.json", "{}");
  const std::string script = (d / "s.jsonl").string(), settings = (d / "settings.json").string();
  auto p = parse({"--headless",  "--frames", "600",          "--data-dir",      "/tmp/x",
                  "--lang",      "ru",       "--offline",    "--script",        script,
                  "--log",       "l.txt",    "--events",     "e.jsonl",         "--summary",
                  "-f",          "-s",       "800x600",      "--level",         "30",
                  "--autopilot", "reckless", "--levels-dir", d.path().string(), "--settings",
                  settings,      "--ads",    "instant",      "--camera-rig",    "--water-demo",
                  "--dump-ui",   "--monkey", "42",           "--render-scale",  "0.7"});
  ASSERT_FALSE(p.exitCode) << p.message;
  const app::AppOptions& o = p.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 600u);
  EXPECT_EQ(o.dataDir, "/tmp/x");
  EXPECT_EQ(o.lang, "ru");
  EXPECT_TRUE(o.offline);
  EXPECT_EQ(o.scriptFile, script);
  EXPECT_EQ(o.logFile, "l.txt");
  EXPECT_EQ(o.eventsFile, "e.jsonl");
  EXPECT_TRUE(o.summary);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.screenWidth, 800);
  EXPECT_EQ(o.screenHeight, 600);
  EXPECT_EQ(o.level, 30);
  EXPECT_EQ(o.autopilot, "reckless");
  EXPECT_EQ(o.levelsDir, d.path().string());
  EXPECT_EQ(o.settingsFile, settings);
  EXPECT_EQ(o.ads, "instant");
  EXPECT_TRUE(o.cameraRig && o.waterDemo && o.dumpUi);
  EXPECT_EQ(o.monkeySeed, 42u);
  // An assert, not an expect, because the next line dereferences the value.
  ASSERT_TRUE(o.renderScale);
  EXPECT_FLOAT_EQ(*o.renderScale, 0.7f);
  EXPECT_FALSE(o.checkLevels);

  // Only the program name is passed, so these are the defaults. Level 0 can stand for no choice
  // because --level 0 is refused on the command line.
  auto bare = parse({});
  ASSERT_FALSE(bare.exitCode);
  EXPECT_FALSE(bare.options.frames);
  EXPECT_FALSE(bare.options.headless);
  EXPECT_FALSE(bare.options.monkeySeed);
  EXPECT_EQ(bare.options.level, 0);
  EXPECT_FALSE(bare.options.renderScale) << "the settings file's, else full size";
  // Both ends of the range are allowed, and so is a missing leading digit. The values are exact in
  // binary, so plain equality works where 0.7 above needs a float comparison.
  for (auto [text, value] : {std::pair{"0.5", 0.5f}, {"1", 1.0f}, {"1.0", 1.0f}, {".75", 0.75f}})
    EXPECT_EQ(parse({"--render-scale", text}).options.renderScale, value) << text;

  // The directory after --check-levels is optional: with nothing behind it the flag is still set
  // and the directory stays empty.
  auto check = parse({"--check-levels"});
  ASSERT_FALSE(check.exitCode) << check.message;
  EXPECT_TRUE(check.options.checkLevels);
  EXPECT_EQ(check.options.checkLevelsDir, "");
  auto checkDir = parse({"--check-levels", "/some/dir"});
  EXPECT_TRUE(checkDir.options.checkLevels);
  EXPECT_EQ(checkDir.options.checkLevelsDir, "/some/dir");
}

TEST(AppOptions, NumbersAreDecimalEvenWithALeadingZero) {
  // Read as octal, 010 would give 8 and 012 would give 10. The monkey seed is 2^64 - 1, the
  // largest that fits 64 bits, and 8192 and 240 are the extreme sizes still accepted: 8193 and 239
  // are refused below.
  auto p = parse(
      {"--frames", "010", "--level", "012", "--monkey", "18446744073709551615", "-s", "8192x240"});
  ASSERT_FALSE(p.exitCode) << p.message;
  EXPECT_EQ(p.options.frames, 10u);
  EXPECT_EQ(p.options.level, 12);
  EXPECT_EQ(p.options.monkeySeed, 18446744073709551615u);
  EXPECT_EQ(p.options.screenWidth, 8192);
  EXPECT_EQ(p.options.screenHeight, 240);
  EXPECT_EQ(parse({"--frames", "0"}).options.frames, 0u);
}

TEST(AppOptions, HelpAndVersionExitZero) {
  auto h = parse({"--help"});
  EXPECT_EQ(h.exitCode, 0);
  for (const char* opt : {"--headless", "--frames", "--script", "--events", "--summary",
                          "--screensize", "--check-levels", "--monkey"})
    EXPECT_NE(h.message.find(opt), std::string::npos) << opt;
  for (const char* v : {"-v", "--version"}) {
    auto r = parse({v});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(r.message.rfind("cargorun ", 0), 0u) << r.message;
  }
}

TEST(AppOptions, BadCommandLinesExitTwoWithOneLineNamingTheProblem) {
  // `named` is text the message must contain: mostly the bad value, but the option itself when its
  // value is missing.
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  support::TempDir d;
  const std::string fifo = (d / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Some values catch a particular shortcut. 4294967297 is 2^32 + 1 and would become the valid
  // level 1 if cut to 32 bits; 99999999999999999999 is above 2^64 - 1. The clash of -f and -w is
  // reported under the long name --windowed.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--frames", "abc"}, "abc"},
      {{"--frames", "-1"}, "-1"},
      {{"--frames"}, "--frames"},
      {{"--lang", "de"}, "de"},
      {{"--level", "0"}, "--level"},
      {{"--level", "31"}, "--level"},
      {{"--autopilot", "fast"}, "fast"},
      {{"--ads", "some"}, "some"},
      {{"-s", "800"}, "800"},
      {{"-s", "0x600"}, "0x600"},
      {{"-s", "800x6000000"}, "800x6000000"},
      {{"-s", "99999x99999"}, "99999x99999"},
      {{"-s", "239x600"}, "239x600"},
      {{"-s", "800x8193"}, "800x8193"},
      {{"-s", "+800x600"}, "+800x600"},
      // Decimal only, in range: no octal, hex, sign, or wrap-around on overflow.
      {{"--frames", "99999999999999999999"}, "99999999999999999999"},
      {{"--frames", "0x10"}, "0x10"},
      {{"--frames", "+5"}, "+5"},
      {{"--frames", "1e3"}, "1e3"},
      {{"--frames", " 5"}, " 5"},
      {{"--monkey", "-1"}, "-1"},
      {{"--monkey", "99999999999999999999"}, "99999999999999999999"},
      {{"--monkey", "0x10"}, "0x10"},
      {{"--level", "0x10"}, "0x10"},
      {{"--level", "-1"}, "-1"},
      {{"--level", "4294967297"}, "4294967297"},
      {{"-s", "800x600x2"}, "800x600x2"},
      {{"--script", "/no/such/script.jsonl"}, "/no/such/script.jsonl"},
      {{"--script", "/tmp"}, "/tmp"},
      {{"--settings", "/no/such/settings.json"}, "/no/such/settings.json"},
      {{"--levels-dir", "/no/such/dir"}, "/no/such/dir"},
      // A share of the window: 0.5 to 1, written as a plain decimal.
      {{"--render-scale", "0.49"}, "0.49"},
      {{"--render-scale", "1.01"}, "1.01"},
      {{"--render-scale", "0"}, "--render-scale"},
      {{"--render-scale", "-0.7"}, "-0.7"},
      {{"--render-scale", "nan"}, "nan"},
      {{"--render-scale", "7e-1"}, "7e-1"},
      {{"--render-scale", "0.7x"}, "0.7x"},
      {{"--render-scale", "70%"}, "70%"},
      {{"--render-scale"}, "--render-scale"},
      {{"--monkey", "seed"}, "seed"},
      // Devices are never read as files: /dev/zero never ends, /dev/full never blocks.
      {{"--script", "/dev/zero"}, "/dev/zero"},
      {{"--script", "/dev/full"}, "/dev/full"},
      {{"--settings", "/dev/full"}, "/dev/full"},
      {{"--settings", "/dev/zero"}, "/dev/zero"},
      // A FIFO with no writer would hold a blocking open forever.
      {{"--script", fifo}, fifo},
      {{"--settings", fifo}, fifo},
      {{"-f", "-w"}, "--windowed"},
  };
  for (const Case& c : cases) {
    auto r = parse(c.args);
    SCOPED_TRACE(c.args[0]);
    ASSERT_EQ(r.exitCode, 2) << r.message;
    EXPECT_NE(r.message.find(c.named), std::string::npos) << r.message;
    // find gives the first newline, so equality with the last index means there is exactly one and
    // it ends the message.
    EXPECT_EQ(r.message.find('\n'), r.message.size() - 1) << r.message;
  }
}
