/*
 * Follows an input script from text to effect: parseScript turns JSON lines into actions ordered
 * by frame, and ScriptPlayer applies them to a scene. Where frames are run, beginFrame for frame n
 * comes before scene.frame, so an action is in place when that frame's components update.
 * ScriptScene's buttons and InputProbe write to one shared journal, each entry tagged with the
 * scene's frame number, so a single comparison covers both order and timing. Actions that cannot
 * be carried out end up in the log, which the tests capture, and the script plays on.
 */
#include "app/script.h"

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/device/screen_capture.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "support/fakes.h"

using app::parseScript;
using app::ScriptAction;
using app::ScriptPlayer;
using Kind = ScriptAction::Kind;

TEST(Script, ParsesEveryActionInFileOrder) {
  auto p = parseScript(
      "{\"frame\": 2, \"press\": \"1\"}\n"
      "\n"
      "{\"frame\": 60, \"down\": \"b_gas\"}\r\n"
      "{\"frame\": 60, \"key\": \"Q\"}\n"
      "{\"frame\": 600, \"up\": \"b_gas\"}\n"
      "{\"frame\": 710, \"axis\": \"Horizontal\", \"value\": -1}\n"
      "{\"frame\": 800, \"capture\": \"drive\"}\n"
      "{\"frame\": 900, \"quit\": true}",  // no newline at the end
      "s.jsonl");
  ASSERT_EQ(p.error, "");
  // Must stop the test on a mismatch, since the loop below indexes seven entries.
  ASSERT_EQ(p.actions.size(), 7u);
  const struct {
    uint64_t frame;
    Kind kind;
    const char* name;
    int line;
  } want[] = {{2, Kind::Press, "1", 1},
              {60, Kind::Down, "b_gas", 3},
              {60, Kind::Key, "Q", 4},
              {600, Kind::Up, "b_gas", 5},
              {710, Kind::Axis, "Horizontal", 6},
              {800, Kind::Capture, "drive", 7},
              {900, Kind::Quit, "", 8}};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(p.actions[i].frame, want[i].frame) << i;
    EXPECT_EQ(p.actions[i].kind, want[i].kind) << i;
    EXPECT_EQ(p.actions[i].name, want[i].name) << i;
    EXPECT_EQ(p.actions[i].line, want[i].line) << i;
  }
  // Index 4 is the axis action. JSON's whole number -1 is accepted as its float value.
  EXPECT_EQ(p.actions[4].value, -1.0f);
  // An empty script is valid: no actions and no error.
  EXPECT_TRUE(parseScript("", "empty").actions.empty());
  EXPECT_EQ(parseScript("", "empty").error, "");
}

// Each error starts with file name, line and reason. Only that prefix is compared, so more detail
// may follow it.
TEST(Script, MalformedLinesNameTheFileLineAndReason) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"frame\": 1, \"press\": \"a\"}\n{\"frame\": 2, \"press\": ", "f:2: not valid JSON"},
      {"[1, 2]", "f:1: not a JSON object"},
      {"{\"press\": \"a\"}", "f:1: missing \"frame\""},
      {"{\"frame\": \"3\", \"press\": \"a\"}", "f:1: \"frame\" must be a whole number"},
      {"{\"frame\": 1.5, \"press\": \"a\"}", "f:1: \"frame\" must be a whole number"},
      {"{\"frame\": 0, \"press\": \"a\"}", "f:1: \"frame\" must be 1 or more"},
      {"{\"frame\": -4, \"press\": \"a\"}", "f:1: \"frame\" must be 1 or more"},
      {"{\"frame\": 1}", "f:1: no action"},
      {"{\"frame\": 1, \"pres\": \"a\"}", "f:1: no action"},
      {"{\"frame\": 1, \"press\": \"a\", \"up\": \"a\"}", "f:1: more than one action"},
      {"{\"frame\": 1, \"press\": \"a\", \"value\": 1}", "f:1: unknown field \"value\""},
      {"{\"frame\": 1, \"press\": \"\"}", "f:1: \"press\" must be a non-empty string"},
      {"{\"frame\": 1, \"key\": 5}", "f:1: \"key\" must be a non-empty string"},
      {"{\"frame\": 1, \"quit\": false}", "f:1: \"quit\" must be true"},
      {"{\"frame\": 1, \"axis\": \"Horizontal\"}", "f:1: \"axis\" needs a \"value\""},
      {"{\"frame\": 1, \"axis\": \"Horizontal\", \"value\": \"1\"}",
       "f:1: \"value\" must be a number"},
      {"{\"frame\": 1, \"axis\": \"Horizontal\", \"value\": 1.5}",
       "f:1: \"value\" must be between -1 and 1"},
      {"{\"frame\": 9, \"press\": \"a\"}\n\n{\"frame\": 3, \"press\": \"b\"}",
       "f:3: frame 3 comes after frame 9"},
  };
  for (auto& c : cases) {
    auto p = parseScript(c.text, "f");
    EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << p.error;
    EXPECT_TRUE(p.actions.empty()) << c.text;
  }
  auto missing = app::loadScript("/no/such/file.jsonl");
  EXPECT_NE(missing.error.find("/no/such/file.jsonl"), std::string::npos);
}

namespace {
// Member order matters: input and ui are installed into scene by their initializers, so scene has
// to be declared first. The button callbacks capture `this`, so the struct must stay where it was
// built.
struct ScriptScene {
  eng::Scene scene;
  eng::Input& input = eng::Input::install(scene);
  eng::UiSystem& ui = eng::UiSystem::install(scene);
  std::vector<std::string> journal;

  eng::GameObject& button(const std::string& name, eng::Vec2 pos) {
    auto& o = scene.createObject(name);
    o.addComponent<eng::RectTransform>().place({0.5f, 0.5f}, pos, {100, 100});
    o.addComponent<eng::Image>();
    auto& b = o.addComponent<eng::Button>();
    // The frame number is read when the callback fires, not when the button is made.
    b.onPress = [this, name] { journal.push_back(name + ":press@" + frame()); };
    b.onRelease = [this, name] { journal.push_back(name + ":release@" + frame()); };
    b.onClick = [this, name] { journal.push_back(name + ":click@" + frame()); };
    return o;
  }
  std::string frame() const { return std::to_string(scene.time().frameCount); }
};

// Records what the game sees of a key and an axis in each frame's Update.
struct InputProbe : eng::Component {
  // Belongs to the test's ScriptScene and has to be set before a frame in which Q or the axis is
  // active, since Update writes through it unchecked.
  std::vector<std::string>* journal = nullptr;
  void Update() override {
    auto* in = scene().service<eng::Input>();
    const std::string f = std::to_string(time().frameCount);
    if (in->keyDown("Q")) journal->push_back("Q:down@" + f);
    if (in->keyUp("Q")) journal->push_back("Q:up@" + f);
    // A held axis is logged in every frame it is non-zero, unlike the key's one-frame edges.
    // to_string gives six decimals, so 0.5 is cut from 0.500000 to 0.50.
    if (in->axis("Horizontal") != 0)
      journal->push_back("H=" + std::to_string(in->axis("Horizontal")).substr(0, 4) + "@" + f);
  }
};
}  // namespace

TEST(Script, PlayerAppliesEachActionAtTheStartOfItsFrame) {
  ScriptScene s;
  s.button("1", {-200, 0});
  s.button("b_gas", {200, 0});
  auto& hidden = s.button("hidden", {0, 200});
  // A button that exists but is inactive is treated like the absent one: the press is logged and
  // no callback runs.
  hidden.setActive(false);
  s.scene.createObject("probe").addComponent<InputProbe>().journal = &s.journal;

  auto p = parseScript(
      "{\"frame\": 2, \"press\": \"1\"}\n"
      "{\"frame\": 3, \"down\": \"b_gas\"}\n"
      "{\"frame\": 3, \"key\": \"Q\"}\n"
      "{\"frame\": 4, \"press\": \"hidden\"}\n"
      "{\"frame\": 4, \"press\": \"absent\"}\n"
      "{\"frame\": 5, \"up\": \"b_gas\"}\n"
      "{\"frame\": 5, \"axis\": \"Horizontal\", \"value\": 0.5}\n"
      "{\"frame\": 7, \"axis\": \"Horizontal\", \"value\": 0}\n"
      "{\"frame\": 8, \"quit\": true}\n"
      "{\"frame\": 9, \"press\": \"1\"}\n",
      "s");
  ASSERT_EQ(p.error, "");
  ScriptPlayer player(std::move(p.actions));
  eng::devlog::Capture log;
  std::vector<uint64_t> quitAt;
  // Counting starts at 1 to agree with the scene's own frame count, which the journal prints. Ten
  // frames go past the last action, at 9, so the player can report that it is finished.
  for (uint64_t f = 1; f <= 10; ++f) {
    if (player.beginFrame(s.scene, f)) quitAt.push_back(f);
    s.scene.frame(1.0f / 60.0f);
  }
  // A press runs press, release and click within its one frame, while down and up keep b_gas held
  // from 3 to 5 and click on release. A key goes up by itself a frame later: Q down at 3, up at 4.
  // The axis keeps 0.5 through frames 5 and 6 until it is set to 0 at 7. Button callbacks come
  // before the probe's Update of the same frame.
  EXPECT_EQ(s.journal, (std::vector<std::string>{
                           "1:press@2", "1:release@2", "1:click@2", "b_gas:press@3", "Q:down@3",
                           "Q:up@4", "b_gas:release@5", "b_gas:click@5", "H=0.50@5", "H=0.50@6",
                           "1:press@9", "1:release@9", "1:click@9"}));
  // beginFrame returns true only in the quit's own frame. It does not stop the player, as the
  // press at 9 above shows; ending the run is up to the caller.
  EXPECT_EQ(quitAt, (std::vector<uint64_t>{8}));
  EXPECT_TRUE(log.contains("hidden"));
  EXPECT_TRUE(log.contains("absent"));
  EXPECT_TRUE(player.finished());
}

// A bare scene has neither the input nor the UI service. Each of the two actions costs one log
// line, and the return value stays false because nothing asked to quit.
TEST(Script, PlayerWithoutInputOrUiOnlyLogs) {
  eng::Scene scene;
  auto p = parseScript("{\"frame\": 1, \"press\": \"1\"}\n{\"frame\": 1, \"key\": \"Q\"}\n", "s");
  ScriptPlayer player(std::move(p.actions));
  eng::devlog::Capture log;
  EXPECT_FALSE(player.beginFrame(scene, 1));
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Script, AnUnknownKeyOrAxisNameIsLoggedAndIgnored) {
  ScriptScene s;
  s.scene.createObject("probe").addComponent<InputProbe>().journal = &s.journal;
  auto p = parseScript(
      "{\"frame\": 1, \"key\": \"Qq\"}\n"
      "{\"frame\": 1, \"axis\": \"Sideways\", \"value\": 1}\n"
      "{\"frame\": 1, \"key\": \"left\"}\n"
      "{\"frame\": 1, \"key\": \"Gamepad a\"}\n"
      "{\"frame\": 1, \"axis\": \"vertical\", \"value\": 1}\n",
      "s");
  ASSERT_EQ(p.error, "");
  ScriptPlayer player(std::move(p.actions));
  eng::devlog::Capture log;
  player.beginFrame(s.scene, 1);
  s.scene.frame(1.0f / 60.0f);
  // Exactly two lines: the three known names, written in other letter case, must not be logged.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "script line 1: no key named \"Qq\"; ignored");
  EXPECT_EQ(log.lines()[1], "script line 2: no axis named \"Sideways\"; ignored");
  // The known names still reach the input, whatever their case.
  auto* in = s.scene.service<eng::Input>();
  // Still down after frame 1, because the player releases a key only in the following frame.
  EXPECT_TRUE(in->key("Left"));
  EXPECT_TRUE(in->key("gamepad a"));
  EXPECT_EQ(in->axis("Vertical"), 1.0f);
}

TEST(Script, CaptureAsksTheScreenForAShotOfThatFrameOnly) {
  eng::Scene scene;
  auto shots = std::make_shared<support::FakeCapture>();
  scene.setService<eng::ScreenCapture>(shots);
  auto p = parseScript(
      "{\"frame\": 3, \"capture\": \"map\"}\n{\"frame\": 5, \"capture\": \"drive\"}\n", "s");
  ASSERT_EQ(p.error, "");
  ScriptPlayer player(std::move(p.actions));
  std::vector<size_t> seen;
  for (uint64_t f = 1; f <= 6; ++f) {
    player.beginFrame(scene, f);
    // Sampled between beginFrame and scene.frame, so a count that grows at 3 and 5 shows that the
    // request is made before the frame runs, and once per action.
    seen.push_back(shots->names.size());
    scene.frame(1.0f / 60.0f);
  }
  EXPECT_EQ(seen, (std::vector<size_t>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(shots->names, (std::vector<std::string>{"map", "drive"}));
}
