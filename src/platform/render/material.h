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
  // GLSL ES 3.00 sources, file names relative to <assets>/shaders. Only the
  // windowed renderer opens them; headless a shader is just its name.
  std::string vertFile;
  std::string fragFile;
};
using ShaderRef = std::shared_ptr<const Shader>;
// The one shader object for a name (nullptr for a name nobody registered).
// The registry holds the built-in "Diffuse", "Unlit" and "Skybox / Gradient"
// and every entry of <assets>/shaders/shaders.json (eng::assetsDir), read on
// first use and again whenever the assets folder has changed since.
ShaderRef findShader(const std::string& name);
// Reads a shader list ({"Name": {"vert": "a.vert", "frag": "a.frag"}, ...})
// into the registry. A name already registered keeps its object (materials
// hold it) and takes the new file names. Returns false, with a log line, for
// a file that is missing or malformed; the registry keeps what it had.
bool loadShaderList(const std::string& jsonPath);
// Registers one shader (a test or a tool); returns the registry's object.
ShaderRef registerShader(const std::string& name, const std::string& vertFile,
                         const std::string& fragFile);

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
// A material on the named shader. An unknown name is logged and falls back to
// "Diffuse", so a typo shows a plain surface rather than nothing.
MaterialRef makeMaterial(const std::string& shaderName, Color c = {1, 1, 1, 1});

}  // namespace eng
