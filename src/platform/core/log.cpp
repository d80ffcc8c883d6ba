#include "platform/core/log.h"

#include <cstdio>
#include <utility>

#include "platform/core/utf8.h"

namespace eng::devlog {
namespace {
struct State {
  bool toStderr = true;
  int nextId = 1;
  std::vector<std::pair<int, std::function<void(std::string_view)>>> sinks;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

void write(std::string_view raw) {
  // Lines carry names and text from files and scripts: one line stays one
  // line, and nothing in it reaches the terminal as a control sequence.
  const std::string line = escapeControls(raw);
  auto& s = state();
  if (s.toStderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  for (auto& [id, sink] : s.sinks) sink(line);
}

int addSink(std::function<void(std::string_view)> sink) {
  auto& s = state();
  s.sinks.emplace_back(s.nextId, std::move(sink));
  return s.nextId++;
}

void removeSink(int id) {
  auto& v = state().sinks;
  std::erase_if(v, [id](auto& p) { return p.first == id; });
}

void setStderr(bool on) { state().toStderr = on; }

Capture::Capture() : id_(addSink([this](std::string_view l) { lines_.emplace_back(l); })) {}
Capture::~Capture() { removeSink(id_); }
bool Capture::contains(std::string_view needle) const {
  for (auto& l : lines_)
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace eng::devlog
