/*
 * Holds RGBA8 images as a list of mip levels and keeps a table of textures by name. SetPixel and
 * setPixels write the base level; the smaller levels stay as they were until Apply rebuilds them.
 * Those calls, texel and Apply itself throw once Apply has ended pixel access. readPng runs the
 * same fill-then-Apply sequence on a decoded file, and loadTextureResource stores the result under
 * its name.
 */
#include "platform/render/texture.h"

// libstb carries the implementation (link PkgConfig::STB; the including path
// also works without its -I flag).
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "platform/core/assets.h"
#include "platform/core/log.h"

namespace eng {

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : width_(width), height_(height), format_(format), mipChain_(mipChain), linear_(linear) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("texture size must be positive");
  int n = mipCount();
  levels_.resize(static_cast<size_t>(n));
  // Levels start as zeros, which is transparent black. A 5 x 3 texture with a chain gets 5 x 3, 2
  // x 1 and 1 x 1, that is 60, 8 and 4 bytes.
  for (int i = 0; i < n; ++i)
    levels_[static_cast<size_t>(i)].assign(static_cast<size_t>(levelWidth(i)) * levelHeight(i) * 4,
                                           0);
}

int Texture2D::mipCount() const {
  if (!mipChain_) return 1;
  int n = 1;
  for (int s = std::max(width_, height_); s > 1; s >>= 1) ++n;
  return n;
}

// The shorter side shifts down to 0 before the longer one reaches 1: for 8 x 2, level 2 has height
// 2 >> 2 = 0, which is raised to 1.
int Texture2D::levelWidth(int i) const { return std::max(1, width_ >> i); }
int Texture2D::levelHeight(int i) const { return std::max(1, height_ >> i); }

void Texture2D::requireReadable() const {
  if (!readable_) throw std::logic_error("texture \"" + name + "\" is not readable");
}

namespace {
uint8_t to8(float v) {
  // NaN stores as 0.
  if (!(v > 0)) return 0;
  // Infinity stops here too, before the rounding. Below 1, 0.5 becomes 127.5 and rounds to 128.
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}
}  // namespace

void Texture2D::SetPixel(int x, int y, Color c) {
  requireReadable();
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("pixel outside the texture");
  // Four bytes a pixel: in a texture 5 wide, pixel (2, 1) starts at (1 * 5 + 2) * 4 = 28.
  uint8_t* p = &levels_[0][(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = to8(c.r);
  p[1] = to8(c.g);
  p[2] = to8(c.b);
  p[3] = to8(c.a);
}

// The pointer reaches into the level's own buffer, so it must not outlive the texture.
const uint8_t* Texture2D::texel(int level, int x, int y) const {
  requireReadable();
  if (level < 0 || level >= static_cast<int>(levels_.size()) || x < 0 || y < 0 ||
      x >= levelWidth(level) || y >= levelHeight(level))
    throw std::out_of_range("texel outside the texture");
  return &levels_[static_cast<size_t>(level)][(static_cast<size_t>(y) * levelWidth(level) + x) * 4];
}

void Texture2D::setPixels(const uint8_t* rgba) {
  requireReadable();
  // The length comes from the level, so rgba must point to at least width * height * 4 bytes.
  std::copy(rgba, rgba + levels_[0].size(), levels_[0].begin());
}

Color Texture2D::GetPixel(int x, int y) const {
  const uint8_t* p = texel(0, x, y);
  return Color::rgba8(p[0], p[1], p[2], p[3]);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
  requireReadable();
  if (updateMipmaps) {
    // Goes from large to small because each level is averaged from the one baked just before it.
    // Without a chain there is a single level and the loop does nothing.
    for (size_t i = 1; i < levels_.size(); ++i) {
      int sw = levelWidth(static_cast<int>(i) - 1), sh = levelHeight(static_cast<int>(i) - 1);
      int dw = levelWidth(static_cast<int>(i)), dh = levelHeight(static_cast<int>(i));
      const std::vector<uint8_t>& src = levels_[i - 1];
      std::vector<uint8_t>& dst = levels_[i];
      for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
          // When the source is one pixel wide, x1 is clamped from 1 to 0 and the same column
          // counts twice, which keeps the divisor at 4. Rows work the same way.
          int x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
          int y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
          for (int ch = 0; ch < 4; ++ch) {
            auto at = [&](int xx, int yy) {
              return src[(static_cast<size_t>(yy) * sw + xx) * 4 + ch];
            };
            int sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
            // Adding 2 rounds to nearest: 10, 10, 11, 11 sum to 42 and give 11, where plain
            // division would give 10.
            dst[(static_cast<size_t>(y) * dw + x) * 4 + ch] = static_cast<uint8_t>((sum + 2) / 4);
          }
        }
      }
    }
  }
  ++revision_;
  // The renderer still uploads from pixels() at the new revision; only the
  // game's pixel access ends.
  if (makeNoLongerReadable) readable_ = false;
}

std::shared_ptr<Texture2D> readPng(const std::string& path, std::string* error) {
  int w = 0, h = 0, n = 0;
  // This setting is global to stb, so it is set before the load rather than assumed. Rows then
  // arrive bottom first, as setPixels expects.
  stbi_set_flip_vertically_on_load(1);
  // The final 4 forces four channels whatever the file holds; n receives the file's own count and
  // is not used.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "unreadable";
    return nullptr;
  }
  auto tex = std::make_shared<Texture2D>(w, h);
  tex->setPixels(data);
  // setPixels has copied the bytes, so stb's buffer can go.
  stbi_image_free(data);
  tex->Apply(true, false);
  return tex;
}

namespace {

struct Registry {
  std::map<std::string, TextureRef, std::less<>> byName;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

TextureRef loadTextureResource(std::string_view name) {
  Registry& r = registry();
  // Looked up before the name is checked, so a texture registered in memory may have a name the
  // file path below refuses. A null registered under a name is returned as it is, without a disk
  // read.
  if (auto it = r.byName.find(name); it != r.byName.end()) return it->second;
  // Resource names are plain names, never paths.
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name.find("..") != std::string_view::npos) {
    devlog::write("texture: no resource named \"" + std::string(name) + "\"");
    return nullptr;
  }
  std::string path = assetPath("textures/" + std::string(name) + ".png").string();
  std::string why;
  auto tex = readPng(path, &why);
  // Failures are not stored, so a later call tries the file again.
  if (!tex) {
    devlog::write("texture: no resource named \"" + std::string(name) + "\" (" + path + ": " + why +
                  ")");
    return nullptr;
  }
  tex->name = std::string(name);
  r.byName.emplace(std::string(name), tex);
  return tex;
}

void registerTextureResource(std::string name, TextureRef texture) {
  // Copies the name before the next line moves it away. A texture that already has a name keeps
  // it, even if registered under another.
  if (texture && texture->name.empty()) texture->name = name;
  // Replaces any earlier entry; whoever holds the old texture keeps it.
  registry().byName[std::move(name)] = std::move(texture);
}

// Textures held elsewhere live on. Names registered in memory go too and have to be registered
// again.
void forgetTextureResources() { registry().byName.clear(); }

}  // namespace eng
