#pragma once
// Surface materials: a shader looked up by name plus named float parameters
// and a colour. Plain data; the renderer reads it every frame.
#include <map>
#include <memory>
#include <string>

#include "platform/core/math.h"

namespace eng {

struct Shader {
  std::string name;  // "Diffuse", "Unlit", "Tidecraft / Flat", "Tidecraft / Waves", ...
};
using ShaderRef = std::shared_ptr<const Shader>;
// The one shader object for a name (nullptr for a name nobody registered).
ShaderRef findShader(const std::string& name);

struct Material {
  ShaderRef shader;
  Color color{1, 1, 1, 1};
  std::string texture;  // named texture resource, "" for none
  std::map<std::string, float, std::less<>> floats;
  float getFloat(const std::string& n, float fallback = 0) const {
    auto it = floats.find(n);
    return it == floats.end() ? fallback : it->second;
  }
  void setFloat(const std::string& n, float v) { floats[n] = v; }
  bool hasFloat(const std::string& n) const { return floats.count(n) != 0; }
};
using MaterialRef = std::shared_ptr<Material>;
MaterialRef makeMaterial(const std::string& shaderName, Color c = {1, 1, 1, 1});

}  // namespace eng
