#pragma once
// The analytics service: report one text, fire and forget.
#include <string>

namespace eng {

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void report(const std::string& eventText) = 0;
};

}  // namespace eng
