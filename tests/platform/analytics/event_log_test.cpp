/*
 * Checks an event log that writes one JSON object per line, stamped with the frame count and game
 * time of a scene. A typical case opens a log in a temporary directory, reports events, then
 * flushes or destroys the log before reading the file back, because only then is the queue known
 * to be on disk. The other cases cover what happens around a run: reopening a file, leftovers of a
 * crash, text that is not valid UTF-8, and paths that must be refused.
 */
#include "platform/analytics/event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "support/files.h"

using namespace eng;
using json = nlohmann::json;

namespace {
// Strict on purpose: json::parse throws on a blank or torn line, so a damaged file fails the test.
// A file that cannot be opened gives an empty vector, which the size checks catch before any
// indexing.
std::vector<json> readLines(const std::filesystem::path& p) {
  std::vector<json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}
}  // namespace

TEST(EventLog, EachEventCarriesTheFrameAndGameTimeOfItsReport) {
  support::TempDir d;
  Scene scene;
  std::string error;
  auto log = EventLog::open(scene, d / "events.jsonl", EventLog::Mode::Truncate, &error);
  ASSERT_TRUE(log) << error;
  log->report("Открыл уровень: 5");
  for (int i = 0; i < 3; ++i) scene.frame(0.5f);
  scene.setTimeScale(0);
  // This frame is counted but adds no game time: three frames of 0.5 s plus this one give frame 4
  // at 1.5 s.
  scene.frame(0.5f);
  log->report("Выиграл уровень: 5");
  log->flush();
  auto lines = readLines(d / "events.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], json::parse(R"({"frame":0,"time":0.0,"event":"Открыл уровень: 5"})"));
  EXPECT_EQ(lines[1]["frame"], 4);
  EXPECT_DOUBLE_EQ(lines[1]["time"].get<double>(), 1.5);  // time stood still at scale 0
  EXPECT_EQ(lines[1]["event"], "Выиграл уровень: 5");
}

TEST(EventLog, EveryEventReportedBeforeTheEndIsInTheFileInOrder) {
  support::TempDir d;
  const auto file = d / "events.jsonl";
  Scene scene;
  constexpr int kEvents = 5000;
  {
    auto log = EventLog::open(scene, file, EventLog::Mode::Truncate, nullptr);
    ASSERT_TRUE(log);
    for (int i = 0; i < kEvents; ++i) log->report("Выронил груз на уровне: " + std::to_string(i));
  }  // no flush: destruction alone must drain the queue
  auto lines = readLines(file);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i)
    ASSERT_EQ(lines[i]["event"], "Выронил груз на уровне: " + std::to_string(i));
}

TEST(EventLog, TruncateStartsAfreshAppendKeepsEarlierRuns) {
  support::TempDir d;
  const auto file = d / "events.jsonl";
  Scene scene;
  support::writeText(file, "{\"frame\":1,\"time\":0,\"event\":\"old\"}\n");
  { EventLog::open(scene, file, EventLog::Mode::Append, nullptr)->report("a"); }
  // The log opened above is a temporary, destroyed at the end of its own statement, so its event
  // is already in the file here.
  EXPECT_EQ(readLines(file).size(), 2u);
  { EventLog::open(scene, file, EventLog::Mode::Truncate, nullptr)->report("b"); }
  auto lines = readLines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["event"], "b");
  // Created empty even when nothing is reported.
  { EventLog::open(scene, file, EventLog::Mode::Truncate, nullptr); }
  EXPECT_EQ(support::readText(file), "");
}

TEST(EventLog, BrokenTextIsKeptReadableAndAnUnwritableFileIsAnError) {
  // A lone 0xFF byte is not valid UTF-8 and becomes U+FFFD (EF BF BD). The quote and newline are
  // escaped, so one event still takes one line.
  EXPECT_EQ(EventLog::formatLine(3, 0.25, std::string("bad \xff byte \"q\"\n")),
            "{\"frame\":3,\"time\":0.25,\"event\":\"bad \xEF\xBF\xBD byte \\\"q\\\"\\n\"}\n");
  support::TempDir d;
  Scene scene;
  std::string error;
  // The folder "no" does not exist and open does not create it; the result is null.
  EXPECT_FALSE(EventLog::open(scene, d / "no" / "events.jsonl", EventLog::Mode::Append, &error));
  EXPECT_NE(error.find("no/events.jsonl"), std::string::npos);
}

// The data dir's own log is never written through a planted symlink, and a
// FIFO or device put in its place neither blocks the start nor is written.
TEST(EventLog, TheDataDirsOwnLogRefusesSymlinksAndNonRegularFiles) {
  support::TempDir d;
  Scene scene;
  support::writeText(d / "victim.txt", "victim");
  std::filesystem::create_symlink(d / "victim.txt", d / "linked.jsonl");
  ::mkfifo((d / "fifo.jsonl").c_str(), 0600);
  std::filesystem::create_symlink("/dev/null", d / "null.jsonl");
  // One link leads to a regular file and one to a device. A plain write-only open of the FIFO
  // would wait for a reader and hang the test.
  for (const char* name : {"linked.jsonl", "fifo.jsonl", "null.jsonl"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(EventLog::open(scene, d / name, EventLog::Mode::Append, &error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
  EXPECT_EQ(support::readText(d / "victim.txt"), "victim");
}

TEST(EventLog, AHalfLineLeftByACrashCostsNoEventOfTheNextRun) {
  support::TempDir d;
  const auto file = d / "events.jsonl";
  Scene scene;
  // The crashed run wrote one whole event and the start of another.
  support::writeText(file, "{\"frame\":1,\"time\":0,\"event\":\"whole\"}\n{\"frame\":2,\"ti");
  {
    auto log = EventLog::open(scene, file, EventLog::Mode::Append, nullptr);
    ASSERT_TRUE(log);
    log->report("next run");
    log->report("and its second");
  }
  // Opening for append ends the torn line with a newline, so the next event starts on a line of
  // its own.
  const std::string kept = "{\"frame\":1,\"time\":0,\"event\":\"whole\"}\n{\"frame\":2,\"ti\n";
  EXPECT_EQ(support::readText(file).substr(0, kept.size()), kept);
  size_t skipped = 0;
  const auto events = EventLog::read(file, &skipped);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, "whole");
  EXPECT_EQ(events[1].event, "next run");
  EXPECT_EQ(events[2].event, "and its second");
  EXPECT_EQ(skipped, 1u);

  // A reader of a file still cut short skips the tail and any line that is no event.
  support::writeText(
      file,
      "{\"frame\":1,\"time\":0,\"event\":\"a\"}\nnot json\n[1]\n"
      "{\"frame\":3,\"time\":0.5,\"event\":\"b\"}\n{\"frame\":4,\"time\":1,\"event\":\"c\"}");
  // Skipped are "not json", the array [1], and event "c", which parses but lacks its final
  // newline. The count is set afresh on each read: adding to the earlier 1 would give 4.
  const auto cut = EventLog::read(file, &skipped);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[1].event, "b");
  EXPECT_EQ(cut[1].frame, 3u);
  EXPECT_DOUBLE_EQ(cut[1].time, 0.5);
  EXPECT_EQ(skipped, 3u);
}
