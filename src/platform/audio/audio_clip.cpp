#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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
  if (n < 0 || ch != channels || rate != sampleRate) {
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

struct VorbisHeader {
  int channels = 0;
  int rate = 0;
  int64_t frames = 0;
};

uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Where the Ogg page at `at` ends, or 0 when no whole page starts there.
size_t oggPageEnd(const std::vector<unsigned char>& b, size_t at) {
  constexpr size_t kHeader = 27;
  if (at + kHeader > b.size() || std::memcmp(&b[at], "OggS", 4) != 0 || b[at + 4] != 0) return 0;
  const size_t segments = b[at + 26];
  if (at + kHeader + segments > b.size()) return 0;
  size_t body = 0;
  for (size_t i = 0; i < segments; ++i) body += b[at + kHeader + i];
  const size_t end = at + kHeader + segments + body;
  return end <= b.size() ? end : 0;
}

// Channels and rate from the identification packet on the first page, the
// length from the granule position of the last page. This is all a clip
// needs until its first play: opening the stream with the decoder unpacks its
// codebooks, many times the cost, for clips a run may never play.
bool readVorbisHeader(const std::vector<unsigned char>& b, VorbisHeader& h) {
  const size_t firstEnd = oggPageEnd(b, 0);
  if (!firstEnd || !(b[5] & 2)) return false;  // the first page opens the stream
  const size_t packet = 27 + b[26];
  if (packet + 16 > firstEnd || b[packet] != 1 || std::memcmp(&b[packet + 1], "vorbis", 6) != 0 ||
      le32(&b[packet + 7]) != 0)
    return false;
  h.channels = b[packet + 11];
  h.rate = static_cast<int>(le32(&b[packet + 12]));
  // Page to page: a few hundred header reads for the longest clip.
  size_t last = 0;
  for (size_t at = firstEnd, end; (end = oggPageEnd(b, at)) != 0; at = end) {
    last = at;
    if (b[at + 5] & 4) break;  // the stream's last page
  }
  if (last == 0) return false;
  const uint32_t lo = le32(&b[last + 6]), hi = le32(&b[last + 10]);
  if (lo == 0xffffffffu && hi == 0xffffffffu) return false;
  h.frames = hi ? 0xfffffffeu : lo;
  return true;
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
  VorbisHeader h;
  if (!readVorbisHeader(bytes, h) || h.channels < 1 || h.channels > 2 || h.rate <= 0) {
    devlog::write("Audio: cannot decode clip " + path);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClipData>();
  clip->name = assetName;
  clip->path = path;
  clip->channels = h.channels;
  clip->sampleRate = h.rate;
  clip->frames = h.frames;
  clip->length = static_cast<float>(h.frames) / static_cast<float>(h.rate);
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
