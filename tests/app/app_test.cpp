/*
 * Checks the application layer at two levels. The App tests call its functions inside the test
 * process: installing the engine, running the frame loop, making the summary and finding the
 * assets. The AppBinary tests start the built program as a child and judge it from outside by its
 * exit code, its two output streams and the files it leaves. runBinary carries most of those runs,
 * and runTracingLibraries wraps it to record which libraries were loaded. Files made by a test go
 * into its own TempDir, so tests share no state on disk.
 */
#include "app/app.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ads/ad_service.h"
#include "platform/analytics/analytics.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/device/prefs.h"
#include "platform/device/screen_capture.h"
#include "platform/input/input.h"
#include "platform/ui/ui_system.h"
#include "support/files.h"
#include "support/real_game.h"

// POSIX leaves it to the program to declare this; runBinary copies it for the child.
extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Only names the data folder, without creating it, so a test can see that the engine makes it. It
// is a subfolder, which leaves the rest of the TempDir for scripts, logs and captured output.
app::AppOptions headlessIn(const support::TempDir& d) {
  app::AppOptions o;
  o.headless = true;
  o.dataDir = (d / "data").string();
  return o;
}

// What a child left behind. The code stays -1 if it could not be spawned, which matches no exit
// code that a test expects.
struct Run {
  int code = -1;
  std::string out, err;
};

// Runs the real binary with stdout and stderr caught in files; `env` entries
// ("NAME=value") are added to this process's environment, and `whileRunning`
// gets the child's pid before it is waited for.
Run runBinary(const support::TempDir& d, std::vector<std::string> args,
              const std::vector<std::string>& env = {},
              const std::function<void(pid_t)>& whileRunning = {}) {
  // The added entries go before the inherited ones: glibc's getenv takes the first match, so a
  // TMPDIR given by a test wins over one already set.
  std::vector<std::string> envText(env);
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  // Pointers are taken only once envText is complete. Growing the vector later would move its
  // strings and leave these dangling. The same holds for args and argv below, and both arrays must
  // end in a null pointer.
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The program's path becomes argv[0], which is also the path given to posix_spawn. args is a
  // copy, so the caller's list stays as it was.
  args.insert(args.begin(), CARGORUN_BIN);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = (d / "stdout").string(), err = (d / "stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptors 1 and 2 go to files rather than pipes, so a child that prints a lot cannot block
  // on a full pipe while this process waits. O_TRUNC lets several runs share one TempDir without
  // mixing their output.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  Run r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    // Called before waitpid, so the pid still belongs to this child even if it has already exited,
    // and a signal sent to it cannot reach another process.
    if (whileRunning) whileRunning(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is reported as shells do it, 128 plus the number: SIGTERM (15) gives 143,
    // which cannot pass for the program's own 0, 1 or 2.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = support::readText(out);
  r.err = support::readText(err);
  return r;
}
}  // namespace

// Installs everything with a Russian, offline, headless setup and checks that each option reached
// its service. installEngine returns an error text, and an empty one means success.
TEST(App, InstallEngineProvidesTheSystemsAndServices) {
  support::TempDir d;
  auto o = headlessIn(d);
  o.lang = "ru";
  o.offline = true;
  o.eventsFile = (d / "events.jsonl").string();
  eng::Scene scene;
  ASSERT_EQ(app::installEngine(scene, o), "");
  EXPECT_NE(scene.service<eng::Input>(), nullptr);
  EXPECT_NE(scene.service<eng::UiSystem>(), nullptr);
  // ASSERT from here on, because the pointers to most of these services are used below; a null one
  // must end the test instead of crashing it.
  ASSERT_NE(scene.service<eng::PrefStore>(), nullptr);
  ASSERT_NE(scene.service<eng::Device>(), nullptr);
  ASSERT_NE(scene.service<eng::Analytics>(), nullptr);
  ASSERT_NE(scene.service<eng::AdService>(), nullptr);
  ASSERT_NE(scene.service<eng::ScreenCapture>(), nullptr);

  EXPECT_TRUE(fs::is_directory(d / "data"));  // made on first use
  EXPECT_EQ(scene.service<eng::PrefStore>()->file(), d / "data" / "prefs.json");
  const eng::Device& dev = *scene.service<eng::Device>();
  EXPECT_TRUE(dev.isRussianLocale());
  EXPECT_EQ(dev.reachability(), eng::Reachability::NotReachable);
  EXPECT_EQ(dev.dataDir(), d / "data");
  // No event has been sent yet, so the file must be created by the installation itself.
  EXPECT_TRUE(fs::exists(d / "events.jsonl"));
  EXPECT_FALSE(scene.service<eng::AdService>()->isLoaded(eng::kAdRewardedVideo));

  // A headless run never starts a browser, but a bad URL is still refused.
  eng::devlog::Capture log;
  EXPECT_TRUE(scene.service<eng::Device>()->openUrl("https://example.org/privacy"));
  EXPECT_FALSE(scene.service<eng::Device>()->openUrl("file:///etc/passwd"));
  EXPECT_TRUE(log.contains("would open https://example.org/privacy"));
  // A key in the query (or a password before the host) never reaches the log.
  const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef";
  // Starts from an empty log, so the line count and the indexes below refer to these two calls
  // only.
  log.clear();
  EXPECT_TRUE(scene.service<eng::Device>()->openUrl("https://example.org/p?app=" + key + "#top"));
  EXPECT_FALSE(scene.service<eng::Device>()->openUrl("ftp://me:" + key + "@example.org/?k=" + key));
  // Must hold before the lines are indexed. The two texts show what survives: scheme, host and
  // path stay readable, while query, fragment and user part are each cut to an ellipsis.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "headless: would open https://example.org/p?…#…");
  EXPECT_EQ(log.lines()[1], "open URL refused (only http and https): \"ftp://…@example.org/?…\"");

  auto bad = headlessIn(d);
  // The folder "no" does not exist, so the file cannot be opened, and the returned error has to
  // name its path.
  bad.eventsFile = (d / "no" / "events.jsonl").string();
  eng::Scene s2;
  EXPECT_NE(app::installEngine(s2, bad).find("no/events.jsonl"), std::string::npos);
}

// Runs the loop against each way of ending it, with the expected frame count and reason. Where two
// could apply, the earlier wins: a quit at frame 5 beats a limit of 600, but a limit of 3 beats
// that quit. A limit of 0 runs no frame at all, and nullopt means no limit.
TEST(App, RunStopsAtTheFrameLimitAScriptedQuitOrAClosedWindow) {
  // Stands in for a window the player closes: each finished frame counts down from 4, so the close
  // request appears after the fourth and the loop reports 4 frames.
  struct ClosingBackend : app::HeadlessBackend {
    int framesLeft = 4;
    void endFrame(eng::Scene&) override { --framesLeft; }
    bool closeRequested() const override { return framesLeft <= 0; }
  };
  const struct {
    std::optional<uint64_t> maxFrames;
    const char* script;
    bool closing;
    uint64_t frames;
    app::LoopResult::End end;
  } cases[] = {
      {600, "", false, 600, app::LoopResult::End::Frames},
      {0, "", false, 0, app::LoopResult::End::Frames},
      {600, "{\"frame\": 5, \"quit\": true}", false, 5, app::LoopResult::End::Quit},
      {3, "{\"frame\": 5, \"quit\": true}", false, 3, app::LoopResult::End::Frames},
      {std::nullopt, "{\"frame\": 9, \"quit\": true}", false, 9, app::LoopResult::End::Quit},
      {std::nullopt, "", true, 4, app::LoopResult::End::Closed},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.script);
    // A new scene for each case, so that its own frame count starts at 0 and can be compared with
    // the loop's.
    eng::Scene scene;
    app::ScriptPlayer script(app::parseScript(c.script, "s").actions);
    ClosingBackend closing;
    app::HeadlessBackend headless;
    app::AppBackend& backend = c.closing ? static_cast<app::AppBackend&>(closing) : headless;
    auto r = app::runFrames(scene, backend, script, c.maxFrames);
    EXPECT_EQ(r.frames, c.frames);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(scene.time().frameCount, c.frames);
  }
}

// 120 frames at 1/60 s make 2.0 s of game time. The 60 frames at scale 0 add to the frame count,
// giving 180, but not to the time. The limit counts the frames of one call, not those of the
// scene.
TEST(App, SummaryHasFramesGameTimeAndTimeScale) {
  eng::Scene scene;
  app::ScriptPlayer none;
  app::HeadlessBackend headless;
  app::runFrames(scene, headless, none, 120);
  scene.setTimeScale(0);
  app::runFrames(scene, headless, none, 60);
  json j = app::makeSummary(scene);
  EXPECT_EQ(j["frames"], 180);
  EXPECT_NEAR(j["time"].get<double>(), 2.0, 1e-4);  // fixed 1/60 s steps; none at scale 0
  EXPECT_EQ(j["timeScale"], 0.0);
}

// Walks the search order: the environment variable, then share/cargorun beside the bin folder,
// then the source assets path compiled into the test.
TEST(App, AssetsFromTheEnvironmentThenNextToTheBinary) {
  support::TempDir d;
  fs::create_directories(d / "share" / "cargorun" / "levels");
  fs::create_directories(d / "bin");
  const char* old = std::getenv("CARGORUN_DATA");
  // Copied because setenv and unsetenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("CARGORUN_DATA", "/from/env", 1);
  // Nothing here creates this folder, so the variable's value is taken as given.
  EXPECT_EQ(app::findAssetsDir(d / "bin"), fs::path("/from/env"));
  unsetenv("CARGORUN_DATA");
  EXPECT_EQ(app::findAssetsDir(d / "bin"), fs::weakly_canonical(d / "share" / "cargorun"));
  EXPECT_EQ(app::findAssetsDir(d / "nowhere" / "bin"), fs::path(CARGORUN_SOURCE_ASSETS));
  // Puts the variable back for later tests in this process; if it was not set before, the unsetenv
  // above has already restored that.
  if (old) setenv("CARGORUN_DATA", saved.c_str(), 1);
}

// The script's quit at frame 30 comes before the limit of 90, so a summary of 30 frames also
// proves that the script was played.
TEST(AppBinary, HeadlessRunPrintsItsSummaryLastAndCreatesTheEventsFile) {
  support::TempDir d;
  support::writeText(d / "quit.jsonl", "{\"frame\": 30, \"quit\": true}\n");
  auto r = runBinary(
      d, {"--headless", "--frames", "90", "--summary", "--data-dir", (d / "data").string(),
          "--events", (d / "ev.jsonl").string(), "--log", (d / "dev.log").string(), "--lang", "en",
          "--offline", "--script", (d / "quit.jsonl").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(support::lastLine(r.out));
  EXPECT_EQ(j["frames"], 30);
  EXPECT_TRUE(j.contains("time"));
  EXPECT_TRUE(j.contains("timeScale"));
  EXPECT_TRUE(fs::exists(d / "ev.jsonl"));
  EXPECT_TRUE(fs::exists(d / "dev.log"));
  EXPECT_TRUE(fs::is_directory(d / "data"));
}

// A run of the binary and the libraries the dynamic loader started in it, as
// its own trace (LD_DEBUG) lists them: links and dlopen alike.
struct TracedRun {
  Run run;
  std::string trace;
  // True if one line both announces a library's initialisation and contains the name. Part of a
  // name is enough, so "libSDL2" matches whatever version suffix follows.
  bool started(const std::string& lib) const {
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
      if (line.find("calling init:") != std::string::npos && line.find(lib) != std::string::npos)
        return true;
    return false;
  }
};
TracedRun runTracingLibraries(const support::TempDir& d, std::vector<std::string> args,
                              std::vector<std::string> env = {}) {
  // Makes glibc's loader write its trace to files. It adds a dot and the process id to the given
  // name, which is why the loop below gathers every file starting with "ld.", including those of
  // any child processes.
  env.push_back("LD_DEBUG=files");
  env.push_back("LD_DEBUG_OUTPUT=" + (d / "ld").string());
  TracedRun t{runBinary(d, std::move(args), env), ""};
  for (const auto& e : fs::directory_iterator(d.path()))
    if (e.path().filename().string().rfind("ld.", 0) == 0) t.trace += support::readText(e.path());
  return t;
}

// SDL, OpenAL and GLES, with the forty-odd libraries under them, serve a
// window, its sound and its drawing only.
TEST(AppBinary, OnlyAWindowedRunLoadsSdlOpenAlAndGles) {
  {
    // Each half has its own TempDir, since runTracingLibraries collects all trace files in the
    // folder and would otherwise mix the two runs.
    support::TempDir d;
    const auto t = runTracingLibraries(
        d, {"--headless", "--offline", "--frames", "2", "--data-dir", (d / "data").string()});
    ASSERT_EQ(t.run.code, 0) << t.run.err;
    // The control for the three checks below: this C++ program loads libstdc++, so its absence
    // means the trace is empty and the negatives would prove nothing.
    EXPECT_TRUE(t.started("libstdc++")) << "no loader trace";
    EXPECT_FALSE(t.started("libSDL2"));
    EXPECT_FALSE(t.started("libopenal"));
    EXPECT_FALSE(t.started("libGLESv2"));
  }
  {
    support::TempDir d;
    support::writeText(d / "shot.jsonl", "{\"frame\": 2, \"capture\": \"map\"}\n");
    const auto t = runTracingLibraries(
        d,
        {"-s", "320x240", "--offline", "--frames", "3", "--data-dir", (d / "data").string(),
         "--script", (d / "shot.jsonl").string()},
        // The GL driver SDL opens and closes again keeps a few allocations
        // a sanitizer build's leak check would fail the run on.
        {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0"});
    ASSERT_EQ(t.run.code, 0) << t.run.err;
    // Without an offscreen GL the program falls back to the headless demo and still exits 0. The
    // libraries cannot be judged then, so the test is skipped instead of failed.
    if (t.run.err.find("headless demo instead") != std::string::npos)
      GTEST_SKIP() << "no offscreen GL here: " << t.run.err;
    EXPECT_TRUE(t.started("libSDL2"));
    EXPECT_TRUE(t.started("libopenal"));
    EXPECT_TRUE(t.started("libGLESv2"));
    EXPECT_TRUE(fs::exists(d / "data" / "screenshots" / "map")) << t.run.err;
  }
}

TEST(AppBinary, BadInputExitsTwoWithOneLineNamingIt) {
  support::TempDir d;
  support::writeText(d / "bad.jsonl",
                     "{\"frame\": 1, \"press\": \"1\"}\n{\"frame\": 2, \"jump\": 1}\n");
  // Each case pairs arguments with the text the error must contain. In bad.jsonl the first line is
  // valid and the second is not, hence ":2:". /dev/full can be opened but refuses every write with
  // "No space left", so that case needs the program to notice a failed write, not just a failed
  // open.
  const struct {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"--nope"}, "--nope"},
      {{"--frames", "x"}, "x"},
      {{"--headless", "--script", (d / "bad.jsonl").string()}, (d / "bad.jsonl").string() + ":2:"},
      {{"--headless", "--script", (d / "absent.jsonl").string()}, "absent.jsonl"},
      {{"--headless", "--log", (d / "no/dir/dev.log").string()}, "no/dir/dev.log"},
      {{"--headless", "--log", "/dev/full"}, "cannot write log file /dev/full: No space left"},
      {{"--headless", "--events", (d / "no/dir/ev.jsonl").string()}, "no/dir/ev.jsonl"},
      // Without a display a bad size must not become the demo (which would play and save).
      {{"-s", "99999x99999"}, "99999x99999"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto args = c.args;
    args.push_back("--data-dir");
    args.push_back((d / "data").string());
    auto r = runBinary(d, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // The complaint is the last line on stderr and a single one.
    std::string last = support::lastLine(r.err);
    // Together with the check above, this ties the name to the closing line, so a mention
    // somewhere earlier in stderr is not enough.
    EXPECT_NE(last.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  auto v = runBinary(d, {"--version"});
  EXPECT_EQ(v.code, 0);
  // rfind with position 0 tests only the start of the text, so this means "begins with".
  EXPECT_EQ(v.out.rfind("cargorun ", 0), 0u);
}

// Headless, nothing else would end such a run: no drive to finish, no player.
TEST(AppBinary, AHeadlessRunWhoseLevelCannotStartExitsTwoSayingWhy) {
  support::TempDir d;
  fs::create_directories(d / "levels");
  for (const auto& f : fs::directory_iterator(fs::path(CARGORUN_SOURCE_ASSETS) / "levels"))
    fs::copy_file(f.path(), d / "levels" / f.path().filename());
  // Cut-off JSON in a copy of the real levels. With openedLevels at 2 below, level 2 may be played
  // and fails only because of its file, while level 5 is refused because it is not opened.
  support::writeText(d / "levels" / "02.json", "{\"name\": ");
  fs::create_directories(d / "data");
  support::writeText(d / "data" / "prefs.json", "{\"openedLevels\": 2}");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> named;
  } cases[] = {
      {{"--level", "5", "--autopilot", "careful"}, {"--level 5", "not opened"}},
      {{"--level", "5"}, {"--level 5", "not opened"}},
      {{"--level", "2", "--autopilot", "careful", "--levels-dir", (d / "levels").string()},
       {"--level 2", "02.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    auto args = c.args;
    // The frame limit only keeps a hanging run from hanging the test.
    for (const char* a : {"--headless", "--frames", "600", "--summary", "--data-dir"})
      args.push_back(a);
    args.push_back((d / "data").string());
    auto r = runBinary(d, args);
    // A run that carried on regardless would reach the 600 frames and not give 2.
    EXPECT_EQ(r.code, 2) << r.err;
    const std::string last = support::lastLine(r.err);
    for (const auto& n : c.named) EXPECT_NE(last.find(n), std::string::npos) << r.err;
  }
  // An opened, sound level starts and the run goes on.
  auto ok = runBinary(
      d, {"--headless", "--frames", "30", "--level", "2", "--data-dir", (d / "data").string()});
  EXPECT_EQ(ok.code, 0) << ok.err;
}

// A stop signal at any time, even while the game is still being built (the
// log file is opened first thing), ends the run through the loop: summary and all.
TEST(AppBinary, AStopSignalFromTheFirstMomentStillEndsWithTheSummary) {
  // SIGTERM, SIGHUP and SIGINT would each kill a process by default, and runBinary would then
  // report 128 plus the number. A code of 0 shows that the program caught the signal and left in
  // the ordinary way.
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    support::TempDir d;
    const fs::path log = d / "dev.log";
    auto r = runBinary(d,
                       {"--headless", "--frames", "100000", "--summary", "--data-dir",
                        (d / "data").string(), "--log", log.string(), "--ads", "none"},
                       {}, [&](pid_t pid) {
                         // Waits for the log file as the sign that the program is up, then sends
                         // the signal at once. The error_code form keeps exists() from throwing
                         // inside the callback.
                         std::error_code ec;
                         while (!fs::exists(log, ec)) std::this_thread::yield();
                         kill(pid, sig);
                       });
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(support::lastLine(r.out));
    // Fewer frames than the limit prove that the signal ended the run, not the frame count.
    EXPECT_LT(j["frames"].get<uint64_t>(), 100000u);
  }
}

TEST(AppBinary, AMonkeyRunWithoutADataDirLeavesNoFolderBehind) {
  support::TempDir d;
  // TMPDIR points the child at this empty folder, so whatever temporary data the run forgets to
  // remove would show up here.
  fs::create_directories(d / "tmp");
  auto r = runBinary(d, {"--headless", "--monkey", "7", "--frames", "20", "--ads", "none"},
                     {"TMPDIR=" + (d / "tmp").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(d / "tmp"));
}

// Exit code 1 means that the check ran and found a broken level, as opposed to 2 for bad input to
// the program.
TEST(AppBinary, CheckLevelsExitsZeroOnSoundFilesAndOneNamingABrokenFile) {
  support::TempDir d;
  auto good = runBinary(d, {"--check-levels", CARGORUN_SOURCE_ASSETS "/levels"});
  EXPECT_EQ(good.code, 0) << good.err;
  fs::create_directories(d / "levels");
  fs::copy_file(fs::path(CARGORUN_SOURCE_ASSETS) / "levels" / "01.json", d / "levels" / "01.json");
  support::writeText(d / "levels" / "02.json", "{\"name\": ");
  auto bad = runBinary(d, {"--check-levels", (d / "levels").string()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("02.json"), std::string::npos) << bad.err;
  // The sound file must not be named, so the report points at the broken one alone.
  EXPECT_EQ(bad.err.find("01.json"), std::string::npos) << bad.err;
  // Without a folder of its own it checks --levels-dir.
  auto viaLevelsDir = runBinary(d, {"--levels-dir", (d / "levels").string(), "--check-levels"});
  EXPECT_EQ(viaLevelsDir.code, 1);
}

TEST(AppBinary, CheckLevelsNeedsAllThirtyFilesAndPrintsAFilesTextEscaped) {
  support::TempDir d;
  // Without options fs::copy takes the files directly in the folder and creates the target;
  // subfolders are not followed.
  fs::copy(fs::path(CARGORUN_SOURCE_ASSETS) / "levels", d / "levels");
  fs::remove(d / "levels" / "05.json");
  auto missing = runBinary(d, {"--check-levels", (d / "levels").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("05.json: missing"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");

  // A theme that tries to end its error line and print the all-clear itself.
  fs::copy_file(fs::path(CARGORUN_SOURCE_ASSETS) / "levels" / "04.json", d / "levels" / "05.json");
  // The backslashes are doubled for C++, so the JSON parser turns them into a real carriage
  // return, escape and line feed. Printed raw, they could wipe the error line and start a new one
  // reading "levels OK". The report must show them as visible text instead. Copying 04.json to
  // 05.json first closes the gap made above.
  support::writeText(d / "levels" / "06.json",
                     "{\"name\": \"a\", \"theme\": \"x\\r\\u001b[2K\\nlevels OK: "
                     "/forged\\n\", \"surface\": \"grass\", \"ground\": [[-20, 0], [200, "
                     "0]], \"finish\": 100}");
  auto forged = runBinary(d, {"--check-levels", (d / "levels").string()});
  EXPECT_EQ(forged.code, 1);
  EXPECT_EQ(forged.out, "");
  EXPECT_EQ(forged.err.find('\x1b'), std::string::npos) << forged.err;
  EXPECT_EQ(forged.err.find('\r'), std::string::npos) << forged.err;
  EXPECT_EQ(forged.err.find("\nlevels OK"), std::string::npos) << forged.err;
  EXPECT_NE(forged.err.find("06.json: /theme: unknown theme \"x\\r\\x1b[2K\\nlevels OK: /forged"),
            std::string::npos)
      << forged.err;
}

// A run that cannot keep progress does not start: one line, exit 2, whether
// the folder is named or comes from $HOME. An output option never names the
// progress store or a file beside it, however it is spelt.
TEST(AppBinary, UnusableDataDirOrAnOutputOverTheStoreExitsTwo) {
  support::TempDir d;
  const fs::path data = d / "data";
  fs::create_directories(data);
  support::writeText(data / "prefs.json", "{\"openedLevels\": 9}\n");
  support::writeText(d / "file", "x");
  // Four links to reach the target by another name. The first points at nothing, the next two lead
  // to the store and to a sibling that does not exist yet. The hard link has no target path to
  // resolve, so comparing resolved paths would miss it; only the file's identity gives it away.
  fs::create_symlink(d / "nowhere", d / "dangling");
  fs::create_symlink(data / "prefs.json", d / "to-store");
  fs::create_symlink(data / "prefs.json.corrupt", d / "to-missing-sibling");
  fs::create_hard_link(data / "prefs.json", d / "hard-link");
  const std::string bin = CARGORUN_BIN;
  const std::string run = bin + " --headless --frames 3 ";
  const std::string inData = "--data-dir " + data.string() + " ";
  const struct {
    std::string command;
    std::string said;
  } cases[] = {
      {run + "--data-dir " + (d / "file").string(), "data dir " + (d / "file").string()},
      {run + "--data-dir " + (d / "dangling").string(), "symlink to nothing"},
      {run + "--data-dir /dev/null", "data dir /dev/null"},
      {run + "--data-dir ''", "--data-dir"},
      {"env -u XDG_DATA_HOME HOME=/dev/null " + run, "/dev/null/.local/share/cargorun"},
      {run + inData + "--events " + (data / "prefs.json").string(), "--events"},
      {run + inData + "--log " + (data / "prefs.json").string(), "--log"},
      {run + inData + "--log " + (data / ".." / "data" / "prefs.json.lock").string(), "--log"},
      {run + inData + "--events " + (data / "prefs.json.tmp").string(), "--events"},
      {run + inData + "--events " + (d / "to-store").string(), "--events"},
      {run + inData + "--log " + (d / "to-missing-sibling").string(), "--log"},
      {run + inData + "--events " + (d / "hard-link").string(), "--events"},
      {"cd " + data.string() + " && " + run + "--data-dir . --log prefs.json.corrupt", "--log"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.command);
    int status = 0;
    // The order of redirections matters: stderr first takes over the captured output, then stdout
    // is dropped. The brackets make both apply to the whole command, including the case that
    // starts with cd.
    const std::string err = support::runCommand("(" + c.command + ") 2>&1 >/dev/null", &status);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << err;
    // Exactly one line feed, so the complaint is a single complete line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    // Checked after each case: refusing the option is not enough if the store was truncated or
    // rewritten on the way.
    EXPECT_EQ(support::readText(data / "prefs.json"), "{\"openedLevels\": 9}\n");
  }
  // A file beside the store that is not one of its own may be written.
  int status = 0;
  support::runCommand(run + inData + "--events " + (data / "ev.jsonl").string() + " 2>/dev/null",
                      &status);
  // Shows that the refusal goes by the particular file and does not cover the whole data folder.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
