/*
 * Keeps a process-wide table from shader name to shader object and builds materials on top of it.
 * The public shader functions take the registry's mutex and then call ensureLoaded, so the
 * built-ins and the assets' list are in place before any lookup or registration. Writes go through
 * put, which reuses the object under a known name, so a later entry overrides an earlier one.
 * makeMaterial takes no lock of its own and relies on findShader for that.
 */
#include "platform/render/material.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/core/assets.h"
#include "platform/core/log.h"

namespace eng {
namespace {

struct Registry {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<Shader>> byName;
  // The assets folder the list was read from.
  std::filesystem::path listDir;
  bool listLoaded = false;
};

Registry& reg() {
  static Registry r;
  return r;
}

// Caller holds the lock.
std::shared_ptr<Shader> put(Registry& r, const std::string& name, const std::string& vert,
                            const std::string& frag) {
  auto& slot = r.byName[name];
  if (!slot) {
    slot = std::make_shared<Shader>();
    slot->name = name;
  }
  slot->vertFile = vert;
  slot->fragFile = frag;
  return slot;
}

void putBuiltins(Registry& r) {
  put(r, "Diffuse", "diffuse.vert", "diffuse.frag");
  put(r, "Unlit", "diffuse.vert", "unlit.frag");
  put(r, "Skybox / Gradient", "sky.vert", "sky.frag");
}

// quietIfUnopenable: the assets' own list, which a folder may lack.
bool loadListLocked(Registry& r, const std::string& path, bool quietIfUnopenable = false) {
  std::ifstream in(path);
  if (!in) {
    if (!quietIfUnopenable) devlog::write("shaders: cannot open " + path);
    return false;
  }
  // With exceptions off, a syntax error gives a discarded value instead of a throw, and the next
  // test turns it into a logged failure.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    devlog::write("shaders: " + path + " is not a JSON object");
    return false;
  }
  // Validate everything first so a bad entry leaves the registry untouched.
  std::vector<std::tuple<std::string, std::string, std::string>> entries;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& e = it.value();
    if (!e.is_object() || !e.contains("vert") || !e.contains("frag") || !e["vert"].is_string() ||
        !e["frag"].is_string()) {
      devlog::write("shaders: " + path + ": entry \"" + it.key() +
                    "\" needs string fields \"vert\" and \"frag\"");
      return false;
    }
    entries.emplace_back(it.key(), e["vert"].get<std::string>(), e["frag"].get<std::string>());
  }
  for (auto& [n, v, f] : entries) put(r, n, v, f);
  return true;
}

// Caller holds the lock.
void ensureLoaded(Registry& r) {
  if (r.listLoaded && r.listDir == assetsDir()) return;
  // Recorded before the read, so a missing or malformed list is not tried again on later calls
  // until the assets folder changes.
  r.listLoaded = true;
  r.listDir = assetsDir();
  // The built-ins go in first so that shaders.json can replace their files under the same name.
  // Nothing is erased here: names from an earlier folder stay registered.
  putBuiltins(r);
  // Without an assets folder only the built-ins exist.
  if (r.listDir.empty()) return;
  std::string path = (r.listDir / "shaders" / "shaders.json").string();
  loadListLocked(r, path, /*quietIfUnopenable=*/true);
}

}  // namespace

ShaderRef findShader(const std::string& name) {
  Registry& r = reg();
  std::lock_guard lock(r.mu);
  ensureLoaded(r);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

bool loadShaderList(const std::string& jsonPath) {
  Registry& r = reg();
  std::lock_guard lock(r.mu);
  // Must come before the caller's list; loaded afterwards, the assets' own entries would overwrite
  // it.
  ensureLoaded(r);
  return loadListLocked(r, jsonPath);
}

ShaderRef registerShader(const std::string& name, const std::string& vertFile,
                         const std::string& fragFile) {
  Registry& r = reg();
  std::lock_guard lock(r.mu);
  ensureLoaded(r);
  return put(r, name, vertFile, fragFile);
}

MaterialRef makeMaterial(const std::string& shaderName, Color c) {
  auto m = std::make_shared<Material>();
  m->shader = findShader(shaderName);
  if (!m->shader) {
    devlog::write("material: no shader named \"" + shaderName + "\"; using Diffuse");
    // This lookup succeeds because ensureLoaded has put "Diffuse" in and nothing removes entries.
    // The mutex is not recursive, so don't hold it around these calls.
    m->shader = findShader("Diffuse");
  }
  m->color = c;
  return m;
}

}  // namespace eng
