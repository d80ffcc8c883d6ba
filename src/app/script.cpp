/*
 * Turns text holding one JSON object per line into a list of actions, then plays that list back
 * frame by frame. Parsing is all or nothing: the first bad line empties the list and leaves a
 * reason with the file name and line number. It also makes sure frame numbers never decrease, and
 * playback leans on that, since its single cursor only moves forward. Actions reach the UI, input
 * and screen capture through the scene's services; one whose service is absent is logged and
 * dropped, and the run goes on.
 */
#include "app/script.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/device/read_regular_file.h"
#include "platform/device/screen_capture.h"
#include "platform/input/input.h"
#include "platform/ui/ui_system.h"
#include "platform/window/window.h"

namespace app {
namespace {

using json = nlohmann::json;
using Kind = ScriptAction::Kind;

struct ActionKey {
  const char* key;
  Kind kind;
};
// The JSON key both selects the action and holds its argument. A new entry also needs a case in
// apply and a place in parseLine's "no action" message.
constexpr ActionKey kActions[] = {
    {"press", Kind::Press}, {"down", Kind::Down},       {"up", Kind::Up},    {"key", Kind::Key},
    {"axis", Kind::Axis},   {"capture", Kind::Capture}, {"quit", Kind::Quit}};

// The reason a line is not an action, or "" with *out filled in.
std::string parseLine(const json& j, ScriptAction* out) {
  if (!j.is_object()) return "not a JSON object";
  auto f = j.find("frame");
  if (f == j.end()) return "missing \"frame\"";
  if (!f->is_number_integer()) return "\"frame\" must be a whole number";
  // The parser may hold an integer as signed or unsigned, so each is compared in its own type: a
  // value above the int64 range would turn negative if read as signed.
  if (f->is_number_unsigned() ? f->get<uint64_t>() < 1 : f->get<int64_t>() < 1)
    return "\"frame\" must be 1 or more (frame 1 is the first)";
  out->frame = f->get<uint64_t>();

  const ActionKey* found = nullptr;
  for (auto& a : kActions) {
    if (!j.contains(a.key)) continue;
    // The scan goes on after a match, so a line with both "press" and "key" is refused instead of
    // being settled by table order.
    if (found)
      return std::string("more than one action (\"") + found->key + "\" and \"" + a.key + "\")";
    found = &a;
  }
  if (!found) return "no action (press, down, up, key, axis, capture or quit)";
  out->kind = found->kind;
  for (auto& [k, v] : j.items()) {
    (void)v;
    // "value" is accepted only beside "axis": {"frame": 2, "press": "1", "value": 1} fails the
    // line.
    bool known = k == "frame" || k == found->key || (found->kind == Kind::Axis && k == "value");
    if (!known) return "unknown field \"" + k + "\"";
  }
  const json& v = j[found->key];
  if (found->kind == Kind::Quit) {
    if (!v.is_boolean() || !v.get<bool>()) return "\"quit\" must be true";
    return {};
  }
  if (!v.is_string() || v.get<std::string>().empty())
    return std::string("\"") + found->key + "\" must be a non-empty string";
  out->name = v.get<std::string>();
  if (found->kind == Kind::Axis) {
    auto val = j.find("value");
    if (val == j.end()) return "\"axis\" needs a \"value\"";
    if (!val->is_number()) return "\"value\" must be a number";
    double d = val->get<double>();
    // Checked as a double, before narrowing: 1.00000001 is refused here but would round to exactly
    // 1 as a float.
    if (!std::isfinite(d) || d < -1 || d > 1) return "\"value\" must be between -1 and 1";
    out->value = static_cast<float>(d);
  }
  return {};
}

}  // namespace

ScriptParse parseScript(std::string_view text, const std::string& fileName) {
  ScriptParse out;
  int lineNo = 0;
  uint64_t lastFrame = 0;
  size_t pos = 0;
  // The bound includes text.size(), so text ending in a newline gives one last empty line, which
  // counts as blank. Empty text passes through once and yields no actions and no error.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank lines are counted too, so the number in an error matches the line in the file.
    ++lineNo;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
      if (end == text.size()) break;
      continue;
    }
    auto fail = [&](const std::string& why) {
      out.actions.clear();
      out.error = fileName + ":" + std::to_string(lineNo) + ": " + why;
    };
    // With exceptions off, malformed input comes back as a discarded value. A trailing \r is JSON
    // whitespace, so CRLF files parse as well.
    json j = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
      fail("not valid JSON");
      return out;
    }
    ScriptAction a;
    a.line = lineNo;
    if (auto why = parseLine(j, &a); !why.empty()) {
      fail(why);
      return out;
    }
    // Equal frames are allowed and play in file order: 5, 5, 9 passes, while 5, 9, 8 fails at the
    // 8, which beginFrame's cursor would otherwise skip.
    if (a.frame < lastFrame) {
      fail("frame " + std::to_string(a.frame) + " comes after frame " + std::to_string(lastFrame));
      return out;
    }
    lastFrame = a.frame;
    out.actions.push_back(std::move(a));
    if (end == text.size()) break;
  }
  return out;
}

// A failed read has the same shape as a failed parse, no actions and a reason, so callers need to
// test only the error.
ScriptParse loadScript(const std::filesystem::path& file) {
  eng::RegularFileRead read = eng::readRegularFile(file, kScriptMaxBytes);
  if (!read.ok()) return {{}, read.error};
  return parseScript(read.text, file.string());
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}

bool ScriptPlayer::beginFrame(eng::Scene& scene, uint64_t frame) {
  // Last call's keys go up before this frame's actions run, so the same key scripted on frames 5
  // and 6 is released and pressed anew, not held through.
  if (auto* in = scene.service<eng::Input>())
    for (auto& k : keysToRelease_) in->releaseKey(k);
  keysToRelease_.clear();
  bool quit = false;
  // Actions of frames already gone by (a script that outlived a restart of
  // the count) never fire late: each plays in its own frame or not at all.
  while (next_ < actions_.size() && actions_[next_].frame < frame) ++next_;
  // A quit does not end the loop: actions listed after it for the same frame are still applied
  // before true is returned.
  while (next_ < actions_.size() && actions_[next_].frame == frame) {
    const ScriptAction& a = actions_[next_++];
    if (a.kind == Kind::Quit)
      quit = true;
    else
      apply(scene, a);
  }
  return quit;
}

void ScriptPlayer::apply(eng::Scene& scene, const ScriptAction& a) {
  switch (a.kind) {
    case Kind::Press:
    case Kind::Down:
    case Kind::Up: {
      if (auto* ui = scene.service<eng::UiSystem>()) {
        // A miss is logged by the UI, as a tap on empty screen does nothing.
        if (a.kind == Kind::Press)
          ui->pressByName(a.name);
        else if (a.kind == Kind::Down)
          ui->downByName(a.name);
        else
          ui->upByName(a.name);
        return;
      }
      eng::devlog::write("script line " + std::to_string(a.line) + ": no UI, \"" + a.name +
                         "\" not pressed");
      return;
    }
    case Kind::Key:
    case Kind::Axis: {
      // A misspelt name would otherwise do nothing, silently.
      const bool known =
          a.kind == Kind::Key ? eng::isKeyName(a.name) : eng::Input::isAxisName(a.name);
      if (!known) {
        // Dumping the name as JSON quotes it and escapes control characters, which keeps the
        // message on one line; the replace handler stops invalid UTF-8 from throwing.
        eng::devlog::write("script line " + std::to_string(a.line) + ": no " +
                           (a.kind == Kind::Key ? "key" : "axis") + " named " +
                           json(a.name).dump(-1, ' ', false, json::error_handler_t::replace) +
                           "; ignored");
        return;
      }
      if (auto* in = scene.service<eng::Input>()) {
        if (a.kind == Kind::Key) {
          in->pressKey(a.name);
          keysToRelease_.push_back(a.name);
        } else {
          in->setAxisOverride(a.name, a.value);
        }
        return;
      }
      eng::devlog::write("script line " + std::to_string(a.line) + ": no input system, \"" +
                         a.name + "\" ignored");
      return;
    }
    case Kind::Capture:
      // Unlike the game's debug key, this leaves the HUD as it is.
      if (auto* cap = scene.service<eng::ScreenCapture>())
        cap->capture(a.name);
      else
        eng::devlog::write("script line " + std::to_string(a.line) + ": no screen capture");
      return;
    case Kind::Quit:
      return;
  }
}

}  // namespace app
