#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/audio/audio_output.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"

namespace eng {

AudioClipData::~AudioClipData() { audio::detail::releaseBuffer(buffer); }

namespace {

// Decoded once per name; a failed name stays null so it is logged once.
std::map<std::string, AudioClip>& clipCache() {
  static std::map<std::string, AudioClip> cache;
  return cache;
}

AudioClip decodeFile(const std::string& assetName, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    devlog::write("Audio: missing clip " + path);
    return nullptr;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  int channels = 0, rate = 0;
  short* pcm = nullptr;
  const int frames = bytes.empty()
                         ? -1
                         : stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                    &channels, &rate, &pcm);
  if (frames < 0 || channels < 1 || channels > 2 || rate <= 0) {
    std::free(pcm);
    devlog::write("Audio: cannot decode clip " + path);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClipData>();
  clip->name = assetName;
  clip->channels = channels;
  clip->sampleRate = rate;
  clip->samples.assign(pcm, pcm + static_cast<size_t>(frames) * static_cast<size_t>(channels));
  clip->length = static_cast<float>(frames) / static_cast<float>(rate);
  std::free(pcm);
  return clip;
}

}  // namespace

AudioClip decodeClip(const std::string& assetName) {
  return decodeFile(assetName, assetPath("audio/" + assetName).string());
}

AudioClip loadClip(const std::string& assetName) {
  auto& cache = clipCache();
  if (auto it = cache.find(assetName); it != cache.end()) return it->second;
  AudioClip clip = decodeClip(assetName);
  cache.emplace(assetName, clip);
  return clip;
}

float clipLength(const AudioClip& c) { return c ? c->length : 0.0f; }

const std::string& clipName(const AudioClip& c) {
  static const std::string none;
  return c ? c->name : none;
}

AudioClip makeClip(std::string name, std::vector<int16_t> mono, int sampleRate) {
  auto clip = std::make_shared<AudioClipData>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate > 0 ? sampleRate : 22050;
  clip->samples = std::move(mono);
  clip->length = static_cast<float>(clip->samples.size()) / static_cast<float>(clip->sampleRate);
  return clip;
}

}  // namespace eng
