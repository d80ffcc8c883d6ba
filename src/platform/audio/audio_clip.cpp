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

const std::vector<int16_t>& AudioClipData::decodedSamples() const {
  if (decoded) return samples;
  decoded = true;
  int ch = 0, rate = 0;
  short* pcm = nullptr;
  const int n = encoded.empty()
                    ? -1
                    : stb_vorbis_decode_memory(encoded.data(), static_cast<int>(encoded.size()),
                                               &ch, &rate, &pcm);
  if (n < 0 || ch != channels) {
    devlog::write("Audio: cannot decode clip " + path);
  } else {
    samples.assign(pcm, pcm + static_cast<size_t>(n) * static_cast<size_t>(ch));
  }
  std::free(pcm);
  encoded.clear();
  encoded.shrink_to_fit();
  return samples;
}

namespace {

// Loaded once per name; a failed name stays null so it is logged once.
std::map<std::string, AudioClip>& clipCache() {
  static std::map<std::string, AudioClip> cache;
  return cache;
}

// The file read and its header checked; the samples wait for a first play.
std::shared_ptr<AudioClipData> openFile(const std::string& assetName, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    devlog::write("Audio: missing clip " + path);
    return nullptr;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  int error = 0;
  stb_vorbis* v =
      bytes.empty()
          ? nullptr
          : stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
  const stb_vorbis_info info = v ? stb_vorbis_get_info(v) : stb_vorbis_info{};
  const unsigned frames = v ? stb_vorbis_stream_length_in_samples(v) : 0;
  if (v) stb_vorbis_close(v);
  const int channels = info.channels, rate = static_cast<int>(info.sample_rate);
  if (!v || channels < 1 || channels > 2 || rate <= 0) {
    devlog::write("Audio: cannot decode clip " + path);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClipData>();
  clip->name = assetName;
  clip->path = path;
  clip->channels = channels;
  clip->sampleRate = rate;
  clip->frames = frames;
  clip->length = static_cast<float>(frames) / static_cast<float>(rate);
  clip->encoded = std::move(bytes);
  return clip;
}

}  // namespace

AudioClip decodeClip(const std::string& assetName) {
  auto clip = openFile(assetName, assetPath("audio/" + assetName).string());
  if (clip) clip->decodedSamples();
  return clip;
}

AudioClip loadClip(const std::string& assetName) {
  auto& cache = clipCache();
  if (auto it = cache.find(assetName); it != cache.end()) return it->second;
  AudioClip clip = openFile(assetName, assetPath("audio/" + assetName).string());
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
  clip->frames = static_cast<int64_t>(mono.size());
  clip->samples = std::move(mono);
  clip->decoded = true;
  clip->length = static_cast<float>(clip->frames) / static_cast<float>(clip->sampleRate);
  return clip;
}

}  // namespace eng
