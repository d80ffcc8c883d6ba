// Any bytes as a course file: the loader reports errors, never crashes, and
// anything it accepts satisfies what the builder relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene/levels/level_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto r = levels::parseLevel(text, "fuzz.json");
  if (r.level) {
    const auto& lv = *r.level;
    if (lv.ground.size() < 2 || !r.errors.empty()) std::abort();
    for (size_t i = 1; i < lv.ground.size(); ++i)
      if (!(lv.ground[i].x > lv.ground[i - 1].x)) std::abort();
    (void)lv.groundAt(lv.finish);
  } else if (r.errors.empty()) {
    std::abort();
  }
  return 0;
}
