// Any bytes as an input script: a bad script is one message naming the file
// and line with no actions, never a crash; a sound one keeps its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const app::ScriptParse r = app::parseScript(text, "fuzz.jsonl");
  using Kind = app::ScriptAction::Kind;
  if (!r.error.empty()) {
    if (!r.actions.empty() || r.error.rfind("fuzz.jsonl:", 0) != 0) std::abort();
    return 0;
  }
  uint64_t last = 1;
  int lastLine = 0;
  for (const app::ScriptAction& a : r.actions) {
    // Frames start at 1 and never go back, lines count up.
    if (a.frame < last || a.line <= lastLine) std::abort();
    last = a.frame;
    lastLine = a.line;
    if (a.kind != Kind::Quit && a.name.empty()) std::abort();
    if (a.kind == Kind::Axis && !(a.value >= -1 && a.value <= 1)) std::abort();
  }
  return 0;
}
