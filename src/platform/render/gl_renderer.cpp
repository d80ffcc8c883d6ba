// GLES 3.0 renderer.
//
//   1. math: column-major matrices for the engine's left-handed camera
//   2. programs: shader sources from <assets>/shaders, uniform locations cached
//   3. GPU copies of meshes and textures, refreshed by revision
//   4. the 3D pass: sky, opaque then transparent meshes, one light, fog
//   5. lens flares, the rear-view mirror target
//   6. the UI pass: one batch of procedural sprites, glyphs and the mirror
//   7. read-back and PNG capture
#include "platform/render/gl_renderer.h"

#include <GLES3/gl3.h>

#include "platform/core/shared_library.h"

namespace eng {
namespace {

// GLES 3, loaded with the first renderer: a headless run, which draws
// nothing, maps neither it nor its dispatch library. The browser build links
// it and fills the table from it.
#define CARGORUN_GL_FUNCTIONS(X) \
  X(glActiveTexture)             \
  X(glAttachShader)              \
  X(glBeginQuery)                \
  X(glBindBuffer)                \
  X(glBindFramebuffer)           \
  X(glBindRenderbuffer)          \
  X(glBindTexture)               \
  X(glBindVertexArray)           \
  X(glBlendFunc)                 \
  X(glBlendFuncSeparate)         \
  X(glBlitFramebuffer)           \
  X(glBufferData)                \
  X(glBufferSubData)             \
  X(glCheckFramebufferStatus)    \
  X(glClear)                     \
  X(glClearColor)                \
  X(glClientWaitSync)            \
  X(glColorMask)                 \
  X(glCompileShader)             \
  X(glCreateProgram)             \
  X(glCreateShader)              \
  X(glDeleteBuffers)             \
  X(glDeleteFramebuffers)        \
  X(glDeleteProgram)             \
  X(glDeleteQueries)             \
  X(glDeleteRenderbuffers)       \
  X(glDeleteShader)              \
  X(glDeleteSync)                \
  X(glDeleteTextures)            \
  X(glDeleteVertexArrays)        \
  X(glDepthFunc)                 \
  X(glDepthMask)                 \
  X(glDisable)                   \
  X(glDrawArrays)                \
  X(glDrawElements)              \
  X(glEnable)                    \
  X(glEnableVertexAttribArray)   \
  X(glEndQuery)                  \
  X(glFenceSync)                 \
  X(glFinish)                    \
  X(glFramebufferRenderbuffer)   \
  X(glFramebufferTexture2D)      \
  X(glGenBuffers)                \
  X(glGenFramebuffers)           \
  X(glGenQueries)                \
  X(glGenRenderbuffers)          \
  X(glGenTextures)               \
  X(glGenVertexArrays)           \
  X(glGenerateMipmap)            \
  X(glGetProgramInfoLog)         \
  X(glGetProgramiv)              \
  X(glGetQueryObjectuiv)         \
  X(glGetShaderInfoLog)          \
  X(glGetShaderiv)               \
  X(glGetString)                 \
  X(glGetUniformLocation)        \
  X(glLinkProgram)               \
  X(glPixelStorei)               \
  X(glReadPixels)                \
  X(glRenderbufferStorage)       \
  X(glShaderSource)              \
  X(glTexImage2D)                \
  X(glTexParameteri)             \
  X(glTransformFeedbackVaryings) \
  X(glUniform1f)                 \
  X(glUniform1i)                 \
  X(glUniform2f)                 \
  X(glUniform3f)                 \
  X(glUniform4f)                 \
  X(glUniformMatrix4fv)          \
  X(glUseProgram)                \
  X(glVertexAttribPointer)       \
  X(glViewport)

struct Gl {
#define CARGORUN_GL_POINTER(name) decltype(&::name) name = nullptr;
  CARGORUN_GL_FUNCTIONS(CARGORUN_GL_POINTER)
#undef CARGORUN_GL_POINTER
  bool ok = false;
  std::string error;
};

Gl loadGl() {
  Gl g;
#ifdef __EMSCRIPTEN__
#define CARGORUN_GL_LINKED(name) g.name = &::name;
  CARGORUN_GL_FUNCTIONS(CARGORUN_GL_LINKED)
#undef CARGORUN_GL_LINKED
#else
  std::string why;
  void* lib = openSharedLibrary("libGLESv2.so.2", false, why);
  if (!lib) {
    g.error = "GLES 3 could not be loaded: " + why;
    return g;
  }
#define CARGORUN_GL_LOOKUP(name)                  \
  if (!lookUpSymbol(lib, #name, g.name, why)) {   \
    g.error = "GLES 3 could not be used: " + why; \
    return g;                                     \
  }
  CARGORUN_GL_FUNCTIONS(CARGORUN_GL_LOOKUP)
#undef CARGORUN_GL_LOOKUP
#endif
  g.ok = true;
  return g;
}

// Loaded on the first call; past GlRenderer::create, which refuses to go on
// without it.
const Gl& gl() {
  static const Gl g = loadGl();
  return g;
}

}  // namespace
}  // namespace eng

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/assets.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/device/file_screen_capture.h"
#include "platform/render/font.h"
#include "platform/render/material.h"
#include "platform/render/overlay.h"
#include "platform/render/render_components.h"
#include "platform/render/texture.h"

namespace eng {
namespace {

// --- 1. math ---------------------------------------------------------------
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(i, k) * o.at(k, j);
        r.at(i, j) = s;
      }
    return r;
  }
  void apply(const float in[4], float out[4]) const {
    for (int i = 0; i < 4; ++i)
      out[i] = at(i, 0) * in[0] + at(i, 1) * in[1] + at(i, 2) * in[2] + at(i, 3) * in[3];
  }
};

Mat4 modelMatrix(Vec3 pos, Quat rot, Vec3 sc) {
  Vec3 ax = rot * Vec3{1, 0, 0}, ay = rot * Vec3{0, 1, 0}, az = rot * Vec3{0, 0, 1};
  Mat4 r;
  Vec3 cols[3] = {ax * sc.x, ay * sc.y, az * sc.z};
  for (int c = 0; c < 3; ++c) {
    r.at(0, c) = cols[c].x;
    r.at(1, c) = cols[c].y;
    r.at(2, c) = cols[c].z;
  }
  r.at(0, 3) = pos.x;
  r.at(1, 3) = pos.y;
  r.at(2, 3) = pos.z;
  return r;
}

// Camera looks along its own +z with +y up; screen x follows its +x. The view
// rows are the camera axes, so view z is the distance in front.
Mat4 viewMatrix(Vec3 pos, Quat rot) {
  Vec3 ax = rot * Vec3{1, 0, 0}, ay = rot * Vec3{0, 1, 0}, az = rot * Vec3{0, 0, 1};
  Mat4 v;
  Vec3 rows[3] = {ax, ay, az};
  for (int r = 0; r < 3; ++r) {
    v.at(r, 0) = rows[r].x;
    v.at(r, 1) = rows[r].y;
    v.at(r, 2) = rows[r].z;
    v.at(r, 3) = -dot(rows[r], pos);
  }
  return v;
}

Mat4 projection(const Camera& c, float aspect) {
  Mat4 p;
  float n = std::max(c.nearClip, 1e-4f), f = std::max(c.farClip, n + 1e-3f);
  if (c.orthographic) {
    float h = std::max(c.orthographicSize, 1e-4f);
    p.at(0, 0) = 1 / (h * aspect);
    p.at(1, 1) = 1 / h;
    p.at(2, 2) = 2 / (f - n);
    p.at(2, 3) = -(f + n) / (f - n);
  } else {
    float t = 1 / std::tan(deg2rad(c.verticalFov(aspect)) * 0.5f);
    p.at(0, 0) = t / aspect;
    p.at(1, 1) = t;
    p.at(2, 2) = (f + n) / (f - n);
    p.at(2, 3) = -2 * f * n / (f - n);
    p.at(3, 2) = 1;
    p.at(3, 3) = 0;
  }
  return p;
}

// --- 2. programs -----------------------------------------------------------
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

GLuint compile(GLenum type, const std::string& src, const std::string& what, std::string* err) {
  GLuint s = gl().glCreateShader(type);
  const char* p = src.c_str();
  gl().glShaderSource(s, 1, &p, nullptr);
  gl().glCompileShader(s);
  GLint ok = 0;
  gl().glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    gl().glGetShaderInfoLog(s, sizeof log, nullptr, log);
    *err = what + ": " + log;
    gl().glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint linkProgram(const ProgramSources& src, std::string* err) {
  GLuint v = compile(GL_VERTEX_SHADER, src.vertex, src.vertexName, err);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, src.fragment, src.fragmentName, err);
  if (!f) {
    gl().glDeleteShader(v);
    return 0;
  }
  GLuint p = gl().glCreateProgram();
  gl().glAttachShader(p, v);
  gl().glAttachShader(p, f);
  if (!src.feedbackVaryings.empty()) {
    std::vector<const char*> names;
    for (const auto& n : src.feedbackVaryings) names.push_back(n.c_str());
    gl().glTransformFeedbackVaryings(p, static_cast<GLsizei>(names.size()), names.data(),
                                     GL_INTERLEAVED_ATTRIBS);
  }
  gl().glLinkProgram(p);
  gl().glDeleteShader(v);
  gl().glDeleteShader(f);
  GLint ok = 0;
  gl().glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    gl().glGetProgramInfoLog(p, sizeof log, nullptr, log);
    *err = "link " + src.vertexName + " + " + src.fragmentName + ": " + log;
    gl().glDeleteProgram(p);
    return 0;
  }
  return p;
}

namespace {

struct Program {
  GLuint id = 0;
  bool failed = false;
  std::unordered_map<std::string, GLint> uniforms;
  GLint loc(const std::string& name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    GLint l = gl().glGetUniformLocation(id, name.c_str());
    uniforms.emplace(name, l);
    return l;
  }
};

// A GLSL source of <assets>/shaders.
std::string shaderPath(const std::string& file) { return assetPath("shaders/" + file).string(); }

// A fragment shader that reads these switches is also built with them
// turned: without its texture lookup for the materials that have none,
// without its fog while the scene has none, with its light from the vertices
// for meshes of flat faces. A software rasteriser runs a branch's work for
// every pixel even when the uniform says no.
enum ShaderSwitch : unsigned { kTexturedOff = 1, kFogOff = 2, kFlatLight = 4 };
constexpr std::pair<std::string_view, std::string_view> kSwitches[] = {
    {"#ifndef TEXTURED", "#define TEXTURED 0\n"},
    {"#ifndef FOG", "#define FOG 0\n"},
    {"#ifndef FLAT_LIGHT", "#define FLAT_LIGHT 1\n"}};

// `defines` go right after the #version line of both stages.
bool link(Program& prog, const std::string& vertPath, const std::string& fragPath, std::string* err,
          const std::string& defines = {}) {
  std::string vs = readFile(vertPath), fs = readFile(fragPath);
  if (vs.empty() || fs.empty()) {
    *err = "cannot read " + (vs.empty() ? vertPath : fragPath);
    return false;
  }
  if (!defines.empty()) {
    for (std::string* src : {&vs, &fs}) {
      const size_t eol = src->find('\n');
      src->insert(eol == std::string::npos ? src->size() : eol + 1, defines);
    }
  }
  prog.id = linkProgram(
      {.vertex = vs, .fragment = fs, .vertexName = vertPath, .fragmentName = fragPath}, err);
  return prog.id != 0;
}

// Big see-through meshes (water grids) are single sheets: a depth pre-pass
// would only double their vertex cost, which is what llvmpipe pays for.
constexpr GLsizei kDepthPrepassMaxIndices = 6 * 4096;

// --- 3. GPU copies ---------------------------------------------------------
struct GpuMesh {
  std::weak_ptr<Mesh> owner;
  uint64_t revision = ~0ull;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  size_t vertexCapacity = 0, indexCapacity = 0;
  // The mesh's own box, kept apart from the upload: a mesh off screen is
  // measured but not sent.
  uint64_t boundsRevision = ~0ull;
  Vec3 lo, hi;
  bool flat = false;  // every triangle's corners share one normal
};

struct GpuTexture {
  std::weak_ptr<Texture> owner;
  uint64_t revision = ~0ull;
  GLuint id = 0;
};

struct UiVertex {
  float x, y, u, v;
  float r, g, b, a;
  float shape, w, h, extra;
};

enum Shape : int {
  kRect = 0,
  kPanel,
  kCircle,
  kStar,
  kLock,
  kPedal,
  kPause,
  kRestart,
  kArrow,
  kFrame,
  kBoxIcon,
  kHandbrake,
  kMenu,
  kGlyph,
  kMirror,
  kGlow,
  kRing,
  kLevelLocked,
  kLevelPicture,
  kMapBackground
};
constexpr int kMaxUiShape = kMapBackground;

const std::vector<std::pair<std::string, int>>& spriteTable() {
  static const std::vector<std::pair<std::string, int>> t = {
      {"panel", kPanel},
      {"rounded", kPanel},
      {"button", kPanel},
      {"circle", kCircle},
      {"round", kCircle},
      {"dot", kCircle},
      {"star", kStar},
      {"lock", kLock},
      {"pedal", kPedal},
      {"pedal_gas", kPedal},
      {"pedal_brake", kPedal},
      {"gas", kPedal},
      {"brake", kPedal},
      {"pause", kPause},
      {"restart", kRestart},
      {"retry", kRestart},
      {"arrow", kArrow},
      {"next", kArrow},
      {"play", kArrow},
      {"skip", kArrow},
      {"frame", kFrame},
      {"outline", kFrame},
      {"mirror", kFrame},
      {"box", kBoxIcon},
      {"crate", kBoxIcon},
      {"handbrake", kHandbrake},
      {"menu", kMenu},
      {"pedal_handbrake", kPedal},
      {"map", kMapBackground},
      {"level_locked", kLevelLocked},
      {"level_summer", kLevelPicture},
      {"level_winter", kLevelPicture},
      {"level_autumn", kLevelPicture},
      {"rect", kRect},
      {"square", kRect},
  };
  return t;
}

int shapeOf(std::string_view sprite, std::unordered_set<std::string>& warned) {
  if (sprite.empty()) return kRect;
  for (const auto& [n, s] : spriteTable())
    if (n == sprite) return s;
  if (warned.emplace(sprite).second)
    devlog::write("ui: no sprite \"" + std::string(sprite) + "\"; drawing a panel");
  return kPanel;
}

}  // namespace

const std::vector<std::string>& uiSpriteNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& [name, s] : spriteTable()) n.push_back(name);
    return n;
  }();
  return names;
}

// Occlusion of one lens flare's sun, read a frame late so nothing stalls.
struct FlareState {
  GLuint query = 0;
  bool pending = false;
  float visible = 1;  // 0..1, eased towards what the last query said
  bool target = true;
  uint64_t seen = 0;  // frame it was last wanted
};

namespace {

// An item that paints every pixel of a band across the whole width opaque:
// a plain rectangle or the map's backdrop at full alpha. Its rows from y0 to
// y1 (pixels, top-left origin) in *y0, *y1.
bool opaqueBand(const OverlayItem& d, int width, std::unordered_set<std::string>& warned, float* y0,
                float* y1) {
  if (d.kind != OverlayItem::Kind::Sprite || d.disabled || d.pressed || d.color.a < 1) return false;
  const int shape = shapeOf(d.sprite, warned);
  if (shape != kRect && shape != kMapBackground) return false;
  if (d.rect.x > 0 || d.rect.x + d.rect.w < static_cast<float>(width)) return false;
  *y0 = d.rect.y;
  *y1 = d.rect.y + d.rect.h;
  return true;
}

// The first item that shows: everything before it lies under opaque bands
// drawn later that together cover the screen (the map above the banner
// strip). `covered` says whether there are such bands at all.
size_t firstShownItem(const std::vector<OverlayItem>& items, int width, int height,
                      std::unordered_set<std::string>& warned, bool* covered) {
  std::vector<std::pair<float, float>> bands;
  *covered = false;
  for (size_t i = items.size(); i-- > 0;) {
    float y0 = 0, y1 = 0;
    if (!opaqueBand(items[i], width, warned, &y0, &y1)) continue;
    bands.emplace_back(y0, y1);
    std::sort(bands.begin(), bands.end());
    float reach = 0;  // rows covered from the top so far
    for (const auto& [a, b] : bands)
      if (a <= reach) reach = std::max(reach, b);
    if (reach >= static_cast<float>(height)) {
      *covered = true;
      return i;
    }
  }
  return 0;
}

// What the items from `first` on put on the screen, as one number: equal
// numbers, equal pictures.
uint64_t signatureOf(const std::vector<OverlayItem>& items, size_t first, int width, int height) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(&width, sizeof width);
  mix(&height, sizeof height);
  for (size_t i = first; i < items.size(); ++i) {
    const OverlayItem& d = items[i];
    const int kind = static_cast<int>(d.kind), align = static_cast<int>(d.align);
    const float fields[] = {d.rect.x,  d.rect.y,  d.rect.w,  d.rect.h,  d.color.r,
                            d.color.g, d.color.b, d.color.a, d.fontSize};
    mix(&kind, sizeof kind);
    mix(&align, sizeof align);
    mix(fields, sizeof fields);
    mix(&d.disabled, sizeof d.disabled);
    mix(&d.pressed, sizeof d.pressed);
    const size_t ns = d.sprite.size(), nt = d.text.size();
    mix(&ns, sizeof ns);
    mix(d.sprite.data(), ns);
    mix(&nt, sizeof nt);
    mix(d.text.data(), nt);
  }
  return h;
}

}  // namespace

struct GlRenderer::Impl {
  int width = 1, height = 1;
  Program probe;
  std::unordered_map<const LensFlare*, FlareState> flares;
  std::string assets;
  std::unordered_map<const Shader*, Program> programs;
  // The same shaders built with some of their switches off, by the
  // ShaderSwitch bits turned off.
  std::map<std::pair<const Shader*, unsigned>, Program> variants;
  std::unordered_map<const Shader*, unsigned> switchesOf;
  Program ui;
  std::vector<Program> uiShapes;  // by shape, each built with SHAPE defined
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  std::unordered_set<std::string> warnedSprites, warnedTextures;
  Font font;
  GLuint fontTex = 0;
  GLuint uiVao = 0, uiVbo = 0;
  size_t uiCapacity = 0;
  GLuint skyVao = 0;
  std::vector<UiVertex> batch;
  // Rear-view mirror target.
  GLuint mirrorFbo = 0, mirrorColor = 0, mirrorDepth = 0;
  int mirrorW = 0, mirrorH = 0;
  // The world at a fraction of the window, scaled up onto it (the UI stays
  // sharp): where shading pixels is what a frame costs, fewer of them.
  float renderScale = 1;
  GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
  int sceneW = 0, sceneH = 0;
  uint64_t frame = 0;
  // Fences of the frames sent but maybe not drawn yet, oldest first. A swap
  // only queues a frame (a software driver draws it on its own threads), so
  // without a bound the queue, and the memory it holds, grows without end.
  std::vector<GLsync> inFlight;
  // The last frame drawn was only UI over a covered screen, with this
  // signature (0: it was not).
  uint64_t coveredSignature = 0;

  // Before a new frame: the frame before the last one is drawn. A browser
  // paces frames itself and allows no waiting on a fence (its longest wait
  // is 0), so there the fences are only counted.
  void waitForEarlierFrames() {
#ifdef __EMSCRIPTEN__
    constexpr bool kCanWait = false;
#else
    constexpr bool kCanWait = true;
#endif
    while (inFlight.size() >= static_cast<size_t>(kFramesInFlight)) {
      if (!kCanWait) {
        gl().glDeleteSync(inFlight.front());
        inFlight.erase(inFlight.begin());
        continue;
      }
      GLsync oldest = inFlight.front();
      while (gl().glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) ==
             GL_TIMEOUT_EXPIRED) {
      }
      gl().glDeleteSync(oldest);
      inFlight.erase(inFlight.begin());
    }
  }

  ~Impl() {
    for (GLsync f : inFlight) gl().glDeleteSync(f);
    for (auto& [k, p] : programs)
      if (p.id) gl().glDeleteProgram(p.id);
    for (auto& [k, p] : variants)
      if (p.id) gl().glDeleteProgram(p.id);
    if (ui.id) gl().glDeleteProgram(ui.id);
    for (auto& p : uiShapes)
      if (p.id) gl().glDeleteProgram(p.id);
    if (probe.id) gl().glDeleteProgram(probe.id);
    for (auto& [k, f] : flares) gl().glDeleteQueries(1, &f.query);
    for (auto& [k, g] : meshes) release(g);
    for (auto& [k, t] : textures) gl().glDeleteTextures(1, &t.id);
    gl().glDeleteTextures(1, &fontTex);
    gl().glDeleteBuffers(1, &uiVbo);
    gl().glDeleteVertexArrays(1, &uiVao);
    gl().glDeleteVertexArrays(1, &skyVao);
    freeMirror();
    freeSceneTarget();
  }
  static void release(GpuMesh& g) {
    gl().glDeleteBuffers(1, &g.vbo);
    gl().glDeleteBuffers(1, &g.ibo);
    gl().glDeleteVertexArrays(1, &g.vao);
  }
  void freeSceneTarget() {
    if (sceneFbo) gl().glDeleteFramebuffers(1, &sceneFbo);
    if (sceneColor) gl().glDeleteRenderbuffers(1, &sceneColor);
    if (sceneDepth) gl().glDeleteRenderbuffers(1, &sceneDepth);
    sceneFbo = sceneColor = sceneDepth = 0;
    sceneW = sceneH = 0;
  }
  // False when the driver cannot make it: the world is then drawn at full size.
  bool ensureSceneTarget(int w, int h) {
    if (sceneFbo && w == sceneW && h == sceneH) return true;
    freeSceneTarget();
    gl().glGenRenderbuffers(1, &sceneColor);
    gl().glBindRenderbuffer(GL_RENDERBUFFER, sceneColor);
    gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl().glGenRenderbuffers(1, &sceneDepth);
    gl().glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
    gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl().glGenFramebuffers(1, &sceneFbo);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   sceneColor);
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   sceneDepth);
    const bool complete = gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      devlog::write("render: the scaled world target is incomplete; drawn at full size");
      freeSceneTarget();
      renderScale = 1;
      return false;
    }
    sceneW = w;
    sceneH = h;
    return true;
  }
  void freeMirror() {
    if (mirrorFbo) gl().glDeleteFramebuffers(1, &mirrorFbo);
    if (mirrorColor) gl().glDeleteTextures(1, &mirrorColor);
    if (mirrorDepth) gl().glDeleteRenderbuffers(1, &mirrorDepth);
    mirrorFbo = mirrorColor = mirrorDepth = 0;
    mirrorW = mirrorH = 0;
  }

  // `textured`: the material samples a texture; `fog`: the scene has fog;
  // `flat`: every triangle of the mesh has one normal at its three corners.
  Program* programFor(const ShaderRef& shader, bool textured = true, bool fog = true,
                      bool flat = false) {
    ShaderRef s = shader ? shader : findShader("Diffuse");
    if (!textured || !fog || flat) {
      auto known = switchesOf.find(s.get());
      if (known == switchesOf.end()) {
        const std::string src = readFile(shaderPath(s->fragFile));
        unsigned bits = 0;
        for (size_t i = 0; i < std::size(kSwitches); ++i)
          if (src.find(kSwitches[i].first) != std::string::npos) bits |= 1u << i;
        known = switchesOf.emplace(s.get(), bits).first;
      }
      const unsigned off = known->second & ((textured ? 0u : kTexturedOff) | (fog ? 0u : kFogOff) |
                                            (flat ? kFlatLight : 0u));
      if (off) {
        Program& v = variants[{s.get(), off}];
        if (v.id) return &v;
        std::string defines, err;
        for (size_t i = 0; i < std::size(kSwitches); ++i)
          if (off & (1u << i)) defines += kSwitches[i].second;
        if (!v.failed && link(v, shaderPath(s->vertFile), shaderPath(s->fragFile), &err, defines))
          return &v;
        v.failed = true;
      }
    }
    Program& p = programs[s.get()];
    if (p.id) return &p;
    if (p.failed) return s->name == "Diffuse" ? nullptr : programFor(findShader("Diffuse"));
    std::string err;
    if (!link(p, shaderPath(s->vertFile), shaderPath(s->fragFile), &err)) {
      p.failed = true;
      devlog::write("render: shader \"" + s->name + "\" unusable (" + err +
                    "); drawing it as Diffuse");
      return s->name == "Diffuse" ? nullptr : programFor(findShader("Diffuse"));
    }
    return &p;
  }

  GpuMesh& upload(const MeshRef& mesh) {
    GpuMesh& g = meshes[mesh.get()];
    // The same address can come back for a new mesh once the old one is gone.
    if (g.owner.expired() && g.vao) {
      release(g);
      g = GpuMesh{};
    }
    if (g.vao && g.revision == mesh->revision) return g;
    g.owner = mesh;
    g.revision = mesh->revision;
    if (!g.vao) {
      gl().glGenVertexArrays(1, &g.vao);
      gl().glGenBuffers(1, &g.vbo);
      gl().glGenBuffers(1, &g.ibo);
    }
    const Mesh& m = *mesh;
    size_t n = m.positions.size();
    std::vector<float> v(n * 12);
    for (size_t i = 0; i < n; ++i) {
      float* o = &v[i * 12];
      Vec3 p = m.positions[i];
      Vec3 nn = i < m.normals.size() ? m.normals[i] : Vec3{0, 0, -1};
      Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2{};
      Color c = i < m.colors.size() ? m.colors[i] : Color{1, 1, 1, 1};
      float vals[12] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g, c.b, c.a};
      std::memcpy(o, vals, sizeof vals);
    }
    gl().glBindVertexArray(g.vao);
    gl().glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    // A mesh edited every frame (water, skid marks) reuses its buffer store.
    if (n > g.vertexCapacity || g.vertexCapacity == 0) {
      gl().glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)),
                        v.data(), GL_DYNAMIC_DRAW);
      g.vertexCapacity = n;
    } else {
      gl().glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(v.size() * sizeof(float)),
                           v.data());
    }
    std::vector<uint32_t> idx = m.indices;
    if (idx.empty())
      for (uint32_t i = 0; i < n; ++i) idx.push_back(i);
    gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    if (idx.size() > g.indexCapacity || g.indexCapacity == 0) {
      gl().glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4),
                        idx.data(), GL_DYNAMIC_DRAW);
      g.indexCapacity = idx.size();
    } else {
      gl().glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(idx.size() * 4),
                           idx.data());
    }
    g.count = static_cast<GLsizei>(idx.size());
    const GLsizei stride = 12 * sizeof(float);
    const int sizes[4] = {3, 3, 2, 4};
    const int offs[4] = {0, 3, 6, 8};
    for (GLuint a = 0; a < 4; ++a) {
      gl().glEnableVertexAttribArray(a);
      gl().glVertexAttribPointer(
          a, sizes[a], GL_FLOAT, GL_FALSE, stride,
          reinterpret_cast<const void*>(static_cast<uintptr_t>(offs[a]) * sizeof(float)));
    }
    gl().glBindVertexArray(0);
    return g;
  }

  static bool flatFaces(const Mesh& m) {
    const size_t n = m.indices.empty() ? m.positions.size() : m.indices.size();
    auto normal = [&](size_t i) {
      const size_t v = m.indices.empty() ? i : m.indices[i];
      return v < m.normals.size() ? m.normals[v] : Vec3{0, 0, -1};
    };
    for (size_t t = 0; t + 2 < n; t += 3) {
      const Vec3 a = normal(t), b = normal(t + 1), c = normal(t + 2);
      if (!(a.x == b.x && a.y == b.y && a.z == b.z && a.x == c.x && a.y == c.y && a.z == c.z))
        return false;
    }
    return true;
  }

  // The mesh's box in its own space, and whether its faces are flat,
  // measured again only after an edit.
  const GpuMesh& bounds(const MeshRef& mesh) {
    GpuMesh& g = meshes[mesh.get()];
    if (g.owner.expired() && g.vao) {
      release(g);
      g = GpuMesh{};
    }
    if (g.boundsRevision == mesh->revision && !g.owner.expired()) return g;
    g.owner = mesh;
    g.boundsRevision = mesh->revision;
    Vec3 lo = mesh->positions.front(), hi = lo;
    for (const Vec3& p : mesh->positions) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    g.lo = lo;
    g.hi = hi;
    g.flat = flatFaces(*mesh);
    return g;
  }

  GLuint textureFor(const std::string& name) {
    TextureRef t = loadTextureResource(name);
    auto* t2 = dynamic_cast<Texture2D*>(t.get());
    if (!t2) {
      if (t && warnedTextures.insert(name).second)
        devlog::write("render: texture \"" + name + "\" is not 2D");
      return 0;
    }
    GpuTexture& g = textures[t2];
    if (g.owner.expired() && g.id) {
      gl().glDeleteTextures(1, &g.id);
      g = GpuTexture{};
    }
    if (g.id && g.revision == t2->revision()) return g.id;
    if (!t2->isReadable() && g.id) return g.id;
    g.owner = t;
    g.revision = t2->revision();
    if (!g.id) gl().glGenTextures(1, &g.id);
    gl().glBindTexture(GL_TEXTURE_2D, g.id);
    gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int levels = t2->hasMipChain() ? t2->mipCount() : 1;
    bool haveLevels = true;
    for (int i = 0; i < levels && haveLevels; ++i) {
      if (static_cast<size_t>(t2->levelWidth(i) * t2->levelHeight(i) * 4) > t2->level(i).size()) {
        haveLevels = false;
        break;
      }
      gl().glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, t2->levelWidth(i), t2->levelHeight(i), 0,
                        GL_RGBA, GL_UNSIGNED_BYTE, t2->level(i).data());
    }
    // Levels not baked on the CPU yet: let GL build them from the base.
    if (!haveLevels || (levels > 1 && t2->level(levels - 1).empty()))
      gl().glGenerateMipmap(GL_TEXTURE_2D);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return g.id;
  }

  void collectGarbage() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (it->second.owner.expired()) {
        release(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = textures.begin(); it != textures.end();) {
      if (it->second.owner.expired()) {
        gl().glDeleteTextures(1, &it->second.id);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  // --- 4. the 3D pass ------------------------------------------------------
  struct View {
    Mat4 viewProj;
    Vec3 camPos;
    Vec3 camForward;
  };

  View makeView(const Camera& cam, float aspect) {
    const GameObject& o = cam.gameObject();
    View v;
    v.camPos = o.position();
    v.camForward = o.rotation() * Vec3{0, 0, 1};
    v.viewProj = projection(cam, aspect) * viewMatrix(v.camPos, o.rotation());
    return v;
  }

  // A vertex stage that moves vertices (waves) can lift a mesh out of its
  // own box, so only these are judged by it.
  static bool placesVerticesAsGiven(const ShaderRef& shader) {
    return !shader || shader->vertFile == "diffuse.vert" ||
           shader->vertFile == "tidecraft_flat.vert";
  }

  // Whether any of the mesh's box can show: false when all its corners lie
  // beyond one side of the view. *nearest: the distance along the view of
  // its nearest corner (0 when the box reaches behind the eye).
  static bool inView(const GpuMesh& b, const Mat4& model, const View& view, float* nearest) {
    int outside[6] = {0, 0, 0, 0, 0, 0};
    float near = 1e30f;
    for (int i = 0; i < 8; ++i) {
      const float local[4] = {i & 1 ? b.hi.x : b.lo.x, i & 2 ? b.hi.y : b.lo.y,
                              i & 4 ? b.hi.z : b.lo.z, 1};
      float world[4], clip[4];
      model.apply(local, world);
      view.viewProj.apply(world, clip);
      near = std::min(near, dot(Vec3{world[0], world[1], world[2]} - view.camPos, view.camForward));
      outside[0] += clip[0] < -clip[3];
      outside[1] += clip[0] > clip[3];
      outside[2] += clip[1] < -clip[3];
      outside[3] += clip[1] > clip[3];
      outside[4] += clip[2] < -clip[3];
      outside[5] += clip[2] > clip[3];
    }
    *nearest = std::max(near, 0.0f);
    return std::none_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
  }

  int drawScene(Scene& scene, const Camera& cam, int vw, int vh) {
    RenderSettings& rs = RenderSettings::of(scene);
    View view = makeView(cam, static_cast<float>(vw) / static_cast<float>(std::max(vh, 1)));
    gl().glViewport(0, 0, vw, vh);
    gl().glDepthMask(GL_TRUE);
    gl().glDisable(GL_BLEND);
    Color clear = cam.clearColor;
    bool skyPass = false;
    if (rs.skybox && rs.skybox->shader) {
      // A gradient sky draws itself; any other material is a flat background.
      if (rs.skybox->shader->name.rfind("Skybox", 0) == 0)
        skyPass = true;
      else
        clear = rs.skybox->color;
    }
    gl().glClearColor(clear.r, clear.g, clear.b, 1);
    gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (skyPass) {
      if (Program* p = programFor(rs.skybox->shader)) {
        gl().glUseProgram(p->id);
        setMaterialUniforms(*p, *rs.skybox);
        gl().glDisable(GL_DEPTH_TEST);
        gl().glBindVertexArray(skyVao);
        gl().glDrawArrays(GL_TRIANGLES, 0, 3);
      }
    }
    gl().glEnable(GL_DEPTH_TEST);
    gl().glDepthFunc(GL_LEQUAL);
    gl().glDisable(GL_CULL_FACE);

    // Light: the first active directional light travels along its object's +z.
    Vec3 lightDir = Vec3{0.35f, -1, 0.45f}.normalized();
    Color lightColor{0.8f, 0.8f, 0.78f, 1};
    for (DirectionalLight* l : scene.findComponents<DirectionalLight>()) {
      if (!l->enabled()) continue;
      lightDir = l->gameObject().rotation() * Vec3{0, 0, 1};
      lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity,
                    1};
      break;
    }

    struct Item {
      MeshRenderer* r;
      float depth;
      Mat4 model;
    };
    std::vector<Item> opaque, blended;
    for (MeshRenderer* r : scene.findComponents<MeshRenderer>()) {
      if (!r->enabled() || !r->mesh || !r->material || r->mesh->positions.empty()) continue;
      const GameObject& o = r->gameObject();
      Item it{r, 0, modelMatrix(o.position(), o.rotation(), o.lossyScale())};
      const bool opaqueItem = r->material->color.a >= 0.999f;
      float nearest = 0;
      const bool inBox = placesVerticesAsGiven(r->material->shader);
      if (!inView(bounds(r->mesh), it.model, view, &nearest) && inBox) continue;
      // Opaque nearest first, so the depth test turns away the hidden pixels
      // of what lies behind before they are shaded (the backdrop's layers
      // overlap most of the screen); see-through from the far end.
      it.depth = opaqueItem ? nearest : dot(o.position() - view.camPos, view.camForward);
      (opaqueItem ? opaque : blended).push_back(it);
    }
    std::stable_sort(opaque.begin(), opaque.end(),
                     [](const Item& a, const Item& b) { return a.depth < b.depth; });
    std::stable_sort(blended.begin(), blended.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });

    int draws = 0;
    bool blending = false;
    Program* current = nullptr;
    float time = scene.time().timef();
    auto draw = [&](const Item& it) {
      const Material& mat = *it.r->material;
      const bool textured = !mat.texture.empty() && textureFor(mat.texture) != 0;
      Program* p = programFor(mat.shader, textured, rs.fog, bounds(it.r->mesh).flat);
      if (!p) return;
      if (p != current) {
        current = p;
        gl().glUseProgram(p->id);
        gl().glUniformMatrix4fv(p->loc("u_viewProj"), 1, GL_FALSE, view.viewProj.m);
        gl().glUniform3f(p->loc("u_cameraPos"), view.camPos.x, view.camPos.y, view.camPos.z);
        gl().glUniform1f(p->loc("u_time"), time);
        gl().glUniform3f(p->loc("u_lightDir"), lightDir.x, lightDir.y, lightDir.z);
        gl().glUniform4f(p->loc("u_lightColor"), lightColor.r, lightColor.g, lightColor.b,
                         lightColor.a);
        gl().glUniform4f(p->loc("u_ambient"), rs.ambient.r, rs.ambient.g, rs.ambient.b,
                         rs.ambient.a);
        gl().glUniform1i(p->loc("u_fog"), rs.fog ? 1 : 0);
        gl().glUniform4f(p->loc("u_fogColor"), rs.fogColor.r, rs.fogColor.g, rs.fogColor.b,
                         rs.fogColor.a);
        gl().glUniform1f(p->loc("u_fogDensity"), rs.fogDensity);
        gl().glUniform1i(p->loc("u_tex"), 0);
      }
      gl().glUniformMatrix4fv(p->loc("u_model"), 1, GL_FALSE, it.model.m);
      setMaterialUniforms(*p, *it.r->material);
      GpuMesh& g = upload(it.r->mesh);
      gl().glBindVertexArray(g.vao);
      if (blending && g.count <= kDepthPrepassMaxIndices) {
        // A closed see-through shape would blend its far side over its near
        // one: lay down its depth first so only the nearest surface blends.
        gl().glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl().glDepthMask(GL_TRUE);
        gl().glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
        gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl().glDepthMask(GL_FALSE);
      }
      gl().glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
      ++draws;
    };
    for (const Item& it : opaque) draw(it);
    if (!blended.empty()) {
      gl().glEnable(GL_BLEND);
      gl().glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                               GL_ONE_MINUS_SRC_ALPHA);
      gl().glDepthMask(GL_FALSE);
      blending = true;
      for (const Item& it : blended) draw(it);
      gl().glDepthMask(GL_TRUE);
      gl().glDisable(GL_BLEND);
    }
    gl().glBindVertexArray(0);
    return draws;
  }

  void setMaterialUniforms(Program& p, const Material& m) {
    gl().glUniform4f(p.loc("u_color"), m.color.r, m.color.g, m.color.b, m.color.a);
    for (const auto& [name, value] : m.floats) {
      GLint l = p.loc(name);
      if (l >= 0) gl().glUniform1f(l, value);
    }
    GLuint tex = m.texture.empty() ? 0 : textureFor(m.texture);
    gl().glActiveTexture(GL_TEXTURE0);
    gl().glBindTexture(GL_TEXTURE_2D, tex);
    gl().glUniform1i(p.loc("u_hasTex"), tex ? 1 : 0);
  }

  // --- 5. lens flares, mirror ---------------------------------------------
  // After the opaque pass: asks whether the sun of each flare is covered
  // (hills, the truck). The answer arrives a frame or so later.
  void probeFlares(Scene& scene, const View& view, float dt) {
    if (!probe.id) return;
    bool bound = false;
    for (LensFlare* f : scene.findComponents<LensFlare>()) {
      if (!f->enabled()) continue;
      FlareState& st = flares[f];
      st.seen = frame;
      if (!st.query) gl().glGenQueries(1, &st.query);
      if (st.pending) {
        GLuint ready = 0;
        gl().glGetQueryObjectuiv(st.query, GL_QUERY_RESULT_AVAILABLE, &ready);
        if (ready) {
          GLuint any = 0;
          gl().glGetQueryObjectuiv(st.query, GL_QUERY_RESULT, &any);
          st.target = any != 0;
          st.pending = false;
        }
      }
      // Eases over about a tenth of a second, so a passing tree does not flicker it.
      float step = std::clamp(dt * 10, 0.0f, 1.0f);
      st.visible += ((st.target ? 1.0f : 0.0f) - st.visible) * step;
      if (st.pending) continue;
      Vec3 p = f->gameObject().position();
      float in[4] = {p.x, p.y, p.z, 1}, clip[4];
      view.viewProj.apply(in, clip);
      if (clip[3] <= 0) continue;
      if (!bound) {
        gl().glUseProgram(probe.id);
        gl().glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl().glDepthMask(GL_FALSE);
        gl().glEnable(GL_DEPTH_TEST);
        gl().glDepthFunc(GL_LEQUAL);
        gl().glBindVertexArray(skyVao);
        bound = true;
      }
      // Just in front of the sun itself, so its own disc does not hide it.
      float nz = std::min(clip[2] / clip[3] - 2e-5f, 1.0f);
      gl().glUniform3f(probe.loc("u_ndc"), clip[0] / clip[3], clip[1] / clip[3], nz);
      gl().glUniform2f(probe.loc("u_half"), 3.0f / static_cast<float>(width),
                       3.0f / static_cast<float>(height));
      gl().glBeginQuery(GL_ANY_SAMPLES_PASSED_CONSERVATIVE, st.query);
      gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      gl().glEndQuery(GL_ANY_SAMPLES_PASSED_CONSERVATIVE);
      st.pending = true;
    }
    if (bound) {
      gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl().glDepthMask(GL_TRUE);
      gl().glBindVertexArray(0);
    }
    // Flares gone from the scene give their queries back.
    for (auto it = flares.begin(); it != flares.end();) {
      if (it->second.seen != frame) {
        gl().glDeleteQueries(1, &it->second.query);
        it = flares.erase(it);
      } else {
        ++it;
      }
    }
  }

  int addFlares(Scene& scene, const View& view) {
    int n = 0;
    for (LensFlare* f : scene.findComponents<LensFlare>()) {
      if (!f->enabled()) continue;
      Vec3 p = f->gameObject().position();
      float in[4] = {p.x, p.y, p.z, 1}, clip[4];
      view.viewProj.apply(in, clip);
      if (clip[3] <= 0) continue;
      float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
      if (std::abs(nx) > 1.3f || std::abs(ny) > 1.3f) continue;
      auto st = flares.find(f);
      float visible = st == flares.end() ? 1.0f : st->second.visible;
      if (visible < 0.01f) continue;
      // Fades out as the sun leaves the frame or goes behind something.
      float edge = std::clamp(1.3f - std::max(std::abs(nx), std::abs(ny)), 0.0f, 0.3f) / 0.3f;
      float b = f->brightness * edge * visible;
      auto sx = static_cast<float>(width), sy = static_cast<float>(height);
      Vec2 sun{(nx * 0.5f + 0.5f) * sx, (0.5f - ny * 0.5f) * sy};
      Vec2 centre{sx * 0.5f, sy * 0.5f};
      Color c = f->color;
      float unit = sy;
      quad(sun.x - unit * 0.3f, sun.y - unit * 0.3f, unit * 0.6f, unit * 0.6f,
           {c.r, c.g, c.b, 0.55f * b}, kGlow);
      // Ghosts along the line from the sun through the centre of the frame.
      const float ts[] = {0.45f, 0.8f, 1.25f, 1.7f};
      const float sizes[] = {0.05f, 0.09f, 0.04f, 0.13f};
      for (int i = 0; i < 4; ++i) {
        Vec2 q = sun + (centre - sun) * ts[i];
        float s = unit * sizes[i];
        quad(q.x - s, q.y - s, 2 * s, 2 * s, {c.r, c.g * 0.9f, c.b * 0.8f, 0.18f * b},
             i % 2 ? kRing : kGlow);
      }
      ++n;
    }
    return n;
  }

  void ensureMirror(int w, int h) {
    if (mirrorFbo && w == mirrorW && h == mirrorH) return;
    freeMirror();
    mirrorW = w;
    mirrorH = h;
    gl().glGenTextures(1, &mirrorColor);
    gl().glBindTexture(GL_TEXTURE_2D, mirrorColor);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl().glGenRenderbuffers(1, &mirrorDepth);
    gl().glBindRenderbuffer(GL_RENDERBUFFER, mirrorDepth);
    gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl().glGenFramebuffers(1, &mirrorFbo);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, mirrorFbo);
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mirrorColor,
                                0);
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   mirrorDepth);
    if (gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      devlog::write("render: the mirror target is incomplete; no mirror");
      gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
      freeMirror();
      return;
    }
    gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // --- 6. UI ---------------------------------------------------------------
  void quad(float x, float y, float w, float h, Color c, int shape, float s0 = 0, float t0 = 0,
            float s1 = 1, float t1 = 1, float extra = 0) {
    auto sh = static_cast<float>(shape);
    UiVertex v[4] = {
        {x, y, s0, t0, c.r, c.g, c.b, c.a, sh, w, h, extra},
        {x + w, y, s1, t0, c.r, c.g, c.b, c.a, sh, w, h, extra},
        {x + w, y + h, s1, t1, c.r, c.g, c.b, c.a, sh, w, h, extra},
        {x, y + h, s0, t1, c.r, c.g, c.b, c.a, sh, w, h, extra},
    };
    for (int i : {0, 1, 2, 0, 2, 3}) batch.push_back(v[i]);
  }

  void addText(const OverlayItem& t, Color c, float uiScale) {
    if (!font.loaded() || t.text.empty()) return;
    const Rect& r = t.rect;
    std::u32string s = decodeUtf8(t.text);
    TextLayout lay = layoutText(font, s, textPixelSize(t.fontSize, uiScale), r.w, r.h, t.align);
    auto glyphs = [&](Vec2 shift, Color col) {
      float y = r.y + lay.top + lay.ascent + shift.y;
      for (const TextLine& line : lay.lines) {
        for (const TextLine::Item& g : line.glyphs) {
          if (g.c == ' ') continue;
          const Font::Glyph& gl = font.glyph(g.c);
          float x0 = r.x + line.x + g.x + gl.x0 * lay.scale + shift.x;
          float y0 = y + gl.y0 * lay.scale;
          quad(x0, y0, (gl.x1 - gl.x0) * lay.scale, (gl.y1 - gl.y0) * lay.scale, col, kGlyph, gl.s0,
               gl.t0, gl.s1, gl.t1);
        }
        y += lay.lineHeight;
      }
    };
    // The rim: the same glyphs in the outline colour, shifted all round
    // underneath; about a sixteenth of the size, 1 to 3 pixels.
    Color rim = t.outline;
    rim.a *= c.a;
    if (rim.a > 0.001f) {
      const float d = std::clamp(lay.scale * Font::kBakePx / 16, 1.0f, 3.0f), e = d * 0.7071f;
      for (Vec2 shift : {Vec2{d, 0}, Vec2{-d, 0}, Vec2{0, d}, Vec2{0, -d}, Vec2{e, e}, Vec2{-e, e},
                         Vec2{e, -e}, Vec2{-e, -e}})
        glyphs(shift, rim);
    }
    glyphs({0, 0}, c);
  }

  // The UI program built for one shape, made on its first use; the general
  // one if it cannot be.
  Program* uiProgramFor(int shape) {
    if (shape < 0 || shape > kMaxUiShape) return &ui;
    if (uiShapes.empty()) uiShapes.resize(kMaxUiShape + 1);
    Program& p = uiShapes[static_cast<size_t>(shape)];
    if (p.id) return &p;
    if (p.failed) return &ui;
    std::string err;
    if (!link(p, shaderPath("ui.vert"), shaderPath("ui.frag"), &err,
              "#define SHAPE " + std::to_string(shape) + "\n")) {
      p.failed = true;
      devlog::write("render: UI shape " + std::to_string(shape) +
                    " drawn by the general program (" + err + ")");
      return &ui;
    }
    return &p;
  }

  void flushUi(bool additive) {
    if (batch.empty()) return;
    gl().glViewport(0, 0, width, height);
    gl().glDisable(GL_DEPTH_TEST);
    gl().glDepthMask(GL_FALSE);
    gl().glEnable(GL_BLEND);
    if (additive)
      gl().glBlendFunc(GL_ONE, GL_ONE);
    else
      gl().glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                               GL_ONE_MINUS_SRC_ALPHA);
    gl().glActiveTexture(GL_TEXTURE0);
    gl().glBindTexture(GL_TEXTURE_2D, fontTex);
    gl().glActiveTexture(GL_TEXTURE1);
    gl().glBindTexture(GL_TEXTURE_2D, mirrorColor);
    gl().glActiveTexture(GL_TEXTURE0);
    gl().glBindVertexArray(uiVao);
    gl().glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    size_t bytes = batch.size() * sizeof(UiVertex);
    if (bytes > uiCapacity) {
      uiCapacity = bytes * 2;
      gl().glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity), nullptr,
                        GL_STREAM_DRAW);
    }
    gl().glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), batch.data());
    // One draw per run of quads of one shape, each with the program built for
    // that shape alone: a software rasteriser would otherwise work through
    // every shape's branch for every pixel.
    Program* current = nullptr;
    for (size_t first = 0; first < batch.size();) {
      const float shape = batch[first].shape;
      size_t end = first + 1;
      while (end < batch.size() && batch[end].shape == shape) ++end;
      Program* p = uiProgramFor(static_cast<int>(shape + 0.5f));
      if (p != current) {
        current = p;
        gl().glUseProgram(p->id);
        gl().glUniform2f(p->loc("u_screen"), static_cast<float>(width), static_cast<float>(height));
        gl().glUniform1i(p->loc("u_font"), 0);
        gl().glUniform1i(p->loc("u_mirror"), 1);
      }
      gl().glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(end - first));
      first = end;
    }
    gl().glBindVertexArray(0);
    gl().glDepthMask(GL_TRUE);
    gl().glDisable(GL_BLEND);
    batch.clear();
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

std::shared_ptr<GlRenderer> GlRenderer::create(const RendererOptions& options, std::string* error) {
  if (!gl().ok) {
    if (error) *error = "renderer: " + gl().error;
    return nullptr;
  }
  std::shared_ptr<GlRenderer> r(new GlRenderer());
  Impl& im = *r->impl_;
  std::string err;
  if (!link(im.ui, shaderPath("ui.vert"), shaderPath("ui.frag"), &err)) {
    if (error) *error = "renderer: " + err;
    return nullptr;
  }
  // Without the probe, flares simply never hide behind things.
  if (!link(im.probe, shaderPath("flare_probe.vert"), shaderPath("flare_probe.frag"), &err))
    devlog::write("render: " + err + "; lens flares are not occluded");
  gl().glGenVertexArrays(1, &im.skyVao);
  gl().glGenVertexArrays(1, &im.uiVao);
  gl().glGenBuffers(1, &im.uiVbo);
  gl().glBindVertexArray(im.uiVao);
  gl().glBindBuffer(GL_ARRAY_BUFFER, im.uiVbo);
  const int sizes[4] = {2, 2, 4, 4};
  const int offs[4] = {0, 2, 4, 8};
  for (GLuint a = 0; a < 4; ++a) {
    gl().glEnableVertexAttribArray(a);
    gl().glVertexAttribPointer(
        a, sizes[a], GL_FLOAT, GL_FALSE, sizeof(UiVertex),
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offs[a]) * sizeof(float)));
  }
  gl().glBindVertexArray(0);

  r->setRenderScale(options.renderScale);
  std::string fontPath = options.fontPath.empty() ? defaultFontPath() : options.fontPath;
  std::string ferr;
  if (im.font.load(fontPath, &ferr)) {
    gl().glGenTextures(1, &im.fontTex);
    gl().glBindTexture(GL_TEXTURE_2D, im.fontTex);
    gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED,
                      GL_UNSIGNED_BYTE, im.font.atlas().data());
    gl().glGenerateMipmap(GL_TEXTURE_2D);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    devlog::write("render: " + ferr + "; texts are not drawn");
  }
  return r;
}

void GlRenderer::setViewport(int width, int height) {
  impl_->width = std::max(width, 1);
  impl_->height = std::max(height, 1);
}

void GlRenderer::setRenderScale(float scale) {
  impl_->renderScale = std::clamp(scale, kMinRenderScale, kMaxRenderScale);
}

void GlRenderer::redrawNextFrame() { impl_->coveredSignature = 0; }

void GlRenderer::onRender(Scene& scene) {
  Impl& im = *impl_;
  stats_ = {};
  ++im.frame;

  const Overlay* ui = scene.service<Overlay>();
  std::vector<OverlayItem> items;
  if (ui) items = ui->overlayItems();
  // Under a UI that covers the screen (the level map) the world, its flares
  // and the mirror cannot show: they are not drawn, nor the items below.
  bool covered = false;
  const size_t firstItem = firstShownItem(items, im.width, im.height, im.warnedSprites, &covered);
  auto* cap = dynamic_cast<FileScreenCapture*>(scene.service<ScreenCapture>());
  // Nor is a covered frame drawn again while it would come out the same: the
  // last one stays on the screen (the window is not swapped).
  const uint64_t signature = covered ? signatureOf(items, firstItem, im.width, im.height) : 0;
  if (covered && signature == im.coveredSignature && !(cap && cap->hasRequests())) {
    stats_.drawn = false;
    return;
  }
  im.coveredSignature = signature;
  stats_.covered = covered;

  im.waitForEarlierFrames();
  if (im.frame % 120 == 0) im.collectGarbage();
  Camera* main = covered ? nullptr : Camera::main(scene);
  gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (covered) {
    gl().glViewport(0, 0, im.width, im.height);
  } else if (main) {
    const int sw =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(im.width) * im.renderScale)));
    const int sh =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(im.height) * im.renderScale)));
    const bool scaled = (sw != im.width || sh != im.height) && im.ensureSceneTarget(sw, sh);
    if (scaled) gl().glBindFramebuffer(GL_FRAMEBUFFER, im.sceneFbo);
    stats_.meshDraws += scaled ? im.drawScene(scene, *main, sw, sh)
                               : im.drawScene(scene, *main, im.width, im.height);
    stats_.sceneWidth = scaled ? sw : im.width;
    stats_.sceneHeight = scaled ? sh : im.height;
    Impl::View view =
        im.makeView(*main, static_cast<float>(im.width) / static_cast<float>(im.height));
    // Against the depth the world was drawn with.
    im.probeFlares(scene, view, scene.time().unscaledDeltaTime);
    if (scaled) {
      gl().glBindFramebuffer(GL_READ_FRAMEBUFFER, im.sceneFbo);
      gl().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      gl().glBlitFramebuffer(0, 0, sw, sh, 0, 0, im.width, im.height, GL_COLOR_BUFFER_BIT,
                             GL_LINEAR);
      gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
      gl().glViewport(0, 0, im.width, im.height);
    }
    stats_.flares = im.addFlares(scene, view);
    im.flushUi(true);
  } else {
    gl().glViewport(0, 0, im.width, im.height);
    gl().glClearColor(0.1f, 0.1f, 0.12f, 1);
    gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The rear-view camera renders into its own target, shown in its widget.
  Camera* mirror = nullptr;
  Rect mirrorRect;
  if (ui && !covered) {
    for (Camera* c : scene.findComponents<Camera>()) {
      GameObject* w = c->viewportWidget.get();
      if (c == main || !c->enabled() || !w || !w->activeInHierarchy()) continue;
      mirrorRect = ui->overlayRect(*w);
      if (mirrorRect.w < 2 || mirrorRect.h < 2) continue;
      mirror = c;
      break;
    }
  }
  if (mirror) {
    im.ensureMirror(static_cast<int>(mirrorRect.w), static_cast<int>(mirrorRect.h));
    if (im.mirrorFbo) {
      gl().glBindFramebuffer(GL_FRAMEBUFFER, im.mirrorFbo);
      stats_.meshDraws += im.drawScene(scene, *mirror, im.mirrorW, im.mirrorH);
      gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
      stats_.mirror = true;
    }
  }

  if (ui) {
    float sc = ui->overlayScale();
    GameObject* mirrorWidget = stats_.mirror ? mirror->viewportWidget.get() : nullptr;
    bool mirrorDrawn = false;
    auto drawMirror = [&]() {
      im.quad(mirrorRect.x, mirrorRect.y, mirrorRect.w, mirrorRect.h, {1, 1, 1, 1}, kMirror);
      mirrorDrawn = true;
    };
    // A widget without a graphic of its own still shows the view, under everything.
    if (mirrorWidget && std::none_of(items.begin(), items.end(), [&](const OverlayItem& d) {
          return d.object == mirrorWidget;
        }))
      drawMirror();
    for (size_t i = firstItem; i < items.size(); ++i) {
      const OverlayItem& d = items[i];
      Color c = d.color;
      if (d.disabled) {
        float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        c = {l * 0.6f + 0.25f, l * 0.6f + 0.25f, l * 0.6f + 0.25f, c.a * 0.55f};
      } else if (d.pressed) {
        c = {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a};
      }
      if (c.a <= 0.001f) {
        if (d.object == mirrorWidget && !mirrorDrawn) drawMirror();
        continue;
      }
      if (d.kind == OverlayItem::Kind::Sprite) {
        // Season pictures differ only by their palette.
        float season = d.sprite == "level_winter" ? 1.0f : d.sprite == "level_autumn" ? 2.0f : 0.0f;
        im.quad(d.rect.x, d.rect.y, d.rect.w, d.rect.h, c, shapeOf(d.sprite, im.warnedSprites), 0,
                0, 1, 1, season);
        ++stats_.uiQuads;
      } else if (d.kind == OverlayItem::Kind::Text) {
        im.addText(d, c, sc);
        ++stats_.uiQuads;
      }
      if (d.object == mirrorWidget && !mirrorDrawn) {
        // Inside the widget's own frame.
        float inset = std::max(3.0f, 4 * sc);
        Rect r = mirrorRect;
        im.quad(r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset, {1, 1, 1, 1}, kMirror);
        mirrorDrawn = true;
      }
    }
    im.flushUi(false);
  }

  im.inFlight.push_back(gl().glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  stats_.framesInFlight = static_cast<int>(im.inFlight.size());

  if (cap) {
    std::vector<std::filesystem::path> want = cap->takeRequests();
    if (!want.empty()) {
      int w = 0, h = 0;
      std::vector<uint8_t> px = readPixels(&w, &h);
      for (const auto& path : want) {
        if (writePng(path, w, h, px.data(), false)) {
          written_.push_back(path.string());
          devlog::write("screenshot: " + path.string());
        }
      }
    }
  }
}

std::string glContextName() {
  if (!gl().ok) return "? / ?";
  const auto* r = reinterpret_cast<const char*>(gl().glGetString(GL_RENDERER));
  const auto* v = reinterpret_cast<const char*>(gl().glGetString(GL_VERSION));
  return std::string(r ? r : "?") + " / " + (v ? v : "?");
}

void finishGpuWork() {
  if (gl().ok) gl().glFinish();
}

std::vector<uint8_t> GlRenderer::readPixels(int* width, int* height) const {
  int w = impl_->width, h = impl_->height;
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl().glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL rows run bottom-up; images run top-down.
  size_t row = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* a = px.data() + static_cast<size_t>(y) * row;
    uint8_t* b = px.data() + static_cast<size_t>(h - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  // The frame is opaque whatever blending left in alpha.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  if (width) *width = w;
  if (height) *height = h;
  return px;
}

}  // namespace eng
