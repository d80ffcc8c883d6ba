#pragma once
// A flat road with a still sea in front of it, its surface 2.5 m above the
// road: from an eye above and ahead, it lies over a truck's lower half.
#include "scene/levels/level_file.h"

namespace support {

inline levels::Level seaInFrontOfTheRoad() {
  levels::Level lv;
  lv.theme = levels::Theme::Winter;
  lv.surface = levels::Surface::Ice;
  lv.ground = {{-30, 0}, {200, 0}};
  lv.finish = 150;
  levels::Water sea;
  sea.x0 = 0;
  sea.x1 = 120;
  sea.level = 2.5f;
  sea.z0 = -60;
  sea.z1 = -3.3f;
  sea.style = "sea";
  sea.flat = true;
  lv.water.push_back(sea);
  return lv;
}

}  // namespace support
