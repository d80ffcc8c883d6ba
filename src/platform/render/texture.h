#pragma once
// Textures built pixel by pixel on the CPU, and texture resources by name.
//
// Pixel (x, y) has y = 0 on the bottom row, as GL samples it; images read
// from files are flipped to match. Apply() bakes the mip chain on the CPU and
// bumps the revision so a renderer re-uploads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace eng {

enum class TextureFormat { RGBA32 };  // four 8-bit channels
enum class TextureDimension { Tex2D, Cube };

class Texture {
 public:
  virtual ~Texture() = default;
  virtual TextureDimension dimension() const = 0;
  std::string name;
};
using TextureRef = std::shared_ptr<Texture>;

class Texture2D : public Texture {
 public:
  // `linear` false: colour (sRGB) data.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32,
            bool mipChain = true, bool linear = false);
  TextureDimension dimension() const override { return TextureDimension::Tex2D; }

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  bool linear() const { return linear_; }
  bool hasMipChain() const { return mipChain_; }
  // Levels including the base: 1 + floor(log2(max(w, h))) with a chain.
  int mipCount() const;

  // Channels are clamped to 0..1 and stored in 8 bits (rounded). Out-of-range
  // coordinates throw std::out_of_range; so does touching pixels that Apply
  // made unreadable (std::logic_error).
  void SetPixel(int x, int y, Color c);
  Color GetPixel(int x, int y) const;
  // The whole base level at once: width x height RGBA8, rows from the bottom.
  void setPixels(const uint8_t* rgba);
  // Raw RGBA8 bytes of pixel (x, y) on a mip level.
  const uint8_t* texel(int level, int x, int y) const;

  // Bakes the mip levels from the base level (2 x 2 box filter) when asked;
  // `makeNoLongerReadable` drops the CPU copy after this upload.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
  bool isReadable() const { return readable_; }
  // Level 0 RGBA8, rows from the bottom; the renderer's upload source.
  const std::vector<uint8_t>& pixels() const { return levels_.at(0); }
  const std::vector<uint8_t>& level(int i) const { return levels_.at(static_cast<size_t>(i)); }
  int levelWidth(int i) const;
  int levelHeight(int i) const;
  // Changes at every Apply.
  uint64_t revision() const { return revision_; }

 private:
  void requireReadable() const;
  int width_, height_;
  TextureFormat format_;
  bool mipChain_, linear_;
  bool readable_ = true;
  uint64_t revision_ = 0;
  std::vector<std::vector<uint8_t>> levels_;
};

class TextureCube : public Texture {
 public:
  explicit TextureCube(int size) : size_(size) {}
  TextureDimension dimension() const override { return TextureDimension::Cube; }
  int size() const { return size_; }

 private:
  int size_;
};

// Texture resources by name. A name registered in memory wins; otherwise
// "<assets>/textures/<name>.png" (eng::assetsDir) is read once and shared:
// every load of a name returns the same object. nullptr (logged) when there is
// no such resource.
TextureRef loadTextureResource(std::string_view name);
void registerTextureResource(std::string name, TextureRef texture);
void forgetTextureResources();  // drops the cache (tests, asset reload)

// Reads a PNG into a 2D texture (nullptr on failure, reason in `error`).
std::shared_ptr<Texture2D> readPng(const std::string& path, std::string* error = nullptr);

}  // namespace eng
