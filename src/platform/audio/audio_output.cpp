#include "platform/audio/audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/core/log.h"

namespace eng::audio {
namespace {

// The silent renderer mixes at a low rate: only its clock matters. 8 kHz is
// the lowest rate OpenAL Soft accepts, and higher rates cost more per frame
// than they save in resampling.
constexpr int kSilentRate = 8000;

// Loopback output formats, cheapest first. Float output has no dither and
// OpenAL Soft enables its limiter only for integer output: with 16-bit
// stereo those two were three quarters of the silent mix. Mono output
// halves what is left once the sources are mixed.
struct SilentFormat {
  ALCint channels, type, count;
};
constexpr SilentFormat kSilentFormats[] = {{ALC_MONO_SOFT, ALC_FLOAT_SOFT, 1},
                                           {ALC_STEREO_SOFT, ALC_FLOAT_SOFT, 2},
                                           {ALC_STEREO_SOFT, ALC_SHORT_SOFT, 2}};

struct Output {
  bool opened = false;
  bool headless = true;
  bool silent = false;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  double pendingFrames = 0;
  int outChannels = 0;
  std::vector<float> scratch;  // big enough for float or 16-bit frames
  int listenersAlive = 0;
  int listenersEnabled = 0;
  struct SourceGain {
    float volume = 1;
    bool ui = false;
  };
  // Every live source: the listener switch is applied per source, so the
  // UI's own sounds (a result's jingle) play while the world is silenced.
  std::unordered_map<unsigned, SourceGain> sources;

  ~Output() {
    alive = false;
    if (context) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  bool openDevice() {
    device = alcOpenDevice(nullptr);
    if (!device) return false;
    return makeContext(nullptr);
  }

  bool openLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto openLb = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLb || !supported || !renderSamples) return false;
    device = openLb(nullptr);
    if (!device) return false;
    const SilentFormat* format = nullptr;
    for (const SilentFormat& f : kSilentFormats) {
      if (supported(device, kSilentRate, f.channels, f.type)) {
        format = &f;
        break;
      }
    }
    if (!format) {
      alcCloseDevice(device);
      device = nullptr;
      return false;
    }
    outChannels = format->count;
    std::vector<ALCint> attrs = {ALC_FORMAT_CHANNELS_SOFT, format->channels, ALC_FORMAT_TYPE_SOFT,
                                 format->type, ALC_FREQUENCY, kSilentRate,
                                 // No effect slots are ever made: sends only cost mixing time.
                                 ALC_MAX_AUXILIARY_SENDS, 0};
    // The limiter would still run on a 16-bit fallback; HRTF is off on a
    // loopback by default, said here so no config file turns it on.
    if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter"))
      attrs.insert(attrs.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE});
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
      attrs.insert(attrs.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    attrs.push_back(0);
    return makeContext(attrs.data());
  }

  // A current context on the open device, or the device closed again.
  bool makeContext(const ALCint* attrs) {
    context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
      if (context) alcDestroyContext(context);
      context = nullptr;
      alcCloseDevice(device);
      device = nullptr;
      return false;
    }
    return true;
  }

  void open() {
    if (opened) return;
    opened = true;
    // The driver list is read at the library's first call: a headless run must
    // not probe sound servers at all.
    if (headless) setenv("ALSOFT_DRIVERS", "null", 1);
    if (!headless && openDevice()) {
      devlog::write("Audio: playing on the default sound device");
    } else if (openLoopback()) {
      silent = true;
      devlog::write(headless ? "Audio: headless run, sound is silent"
                             : "Audio: no sound device, the game runs silent");
    } else {
      silent = true;
      devlog::write("Audio: no OpenAL output could be made, the game runs silent");
    }
    applyListenerGain();
  }

  bool worldMuted() const { return listenersAlive > 0 && listenersEnabled == 0; }

  float heard(const SourceGain& g) const {
    const float v = g.volume < 0 ? 0 : g.volume;
    return g.ui || !worldMuted() ? v : 0.0f;
  }

  void applyListenerGain() {
    if (!context) return;
    for (const auto& [id, g] : sources) alSourcef(id, AL_GAIN, heard(g));
  }

  void advance(float seconds) {
    if (!context || !renderSamples || !silent || seconds <= 0) return;
    pendingFrames += static_cast<double>(seconds) * kSilentRate;
    auto frames = static_cast<long>(pendingFrames);
    pendingFrames -= static_cast<double>(frames);
    constexpr long kChunk = 4096;
    scratch.resize(static_cast<size_t>(kChunk * outChannels));
    while (frames > 0) {
      const long n = frames < kChunk ? frames : kChunk;
      renderSamples(device, scratch.data(), static_cast<ALCsizei>(n));
      frames -= n;
    }
  }

  static inline bool alive = true;
};

Output& out() {
  static Output o;
  return o;
}

}  // namespace

void configure(const Options& options) {
  Output& o = out();
  if (!o.opened) o.headless = options.headless;
}

bool silent() {
  Output& o = out();
  o.open();
  return o.silent;
}

bool muted() { return out().worldMuted(); }

void advance(float seconds) {
  Output& o = out();
  o.open();
  o.advance(seconds);
}

namespace detail {

bool ready() {
  if (!Output::alive) return false;
  Output& o = out();
  o.open();
  return o.context != nullptr;
}

unsigned bufferFor(const AudioClipData& clip) {
  if (clip.buffer || !ready() || clip.samples.empty()) return clip.buffer;
  ALuint b = 0;
  alGenBuffers(1, &b);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(b, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.samples.data(),
               static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)), clip.sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &b);
    return 0;
  }
  clip.buffer = b;
  return b;
}

void releaseBuffer(unsigned buffer) {
  if (!buffer || !Output::alive || !out().context) return;
  ALuint b = buffer;
  alDeleteBuffers(1, &b);
}

unsigned newSource() {
  if (!ready()) return 0;
  ALuint s = 0;
  alGenSources(1, &s);
  if (alGetError() != AL_NO_ERROR) return 0;
  // Every sound is heard as-is, wherever the camera is: the game's sounds
  // are voices, ambience and the truck the camera follows.
  alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s, AL_POSITION, 0, 0, 0);
  out().sources[s] = {};
  alSourcef(s, AL_GAIN, out().heard({}));
  return s;
}

void setSourceGain(unsigned source, float volume, bool uiChannel) {
  if (!source || !Output::alive || !out().context) return;
  auto it = out().sources.find(source);
  if (it == out().sources.end()) return;
  it->second = {volume, uiChannel};
  alSourcef(source, AL_GAIN, out().heard(it->second));
}

float heardGain(unsigned source) {
  if (!source || !Output::alive) return 0;
  auto it = out().sources.find(source);
  return it == out().sources.end() ? 0.0f : out().heard(it->second);
}

void releaseSource(unsigned source) {
  if (!source || !Output::alive || !out().context) return;
  out().sources.erase(source);
  ALuint s = source;
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, 0);
  alDeleteSources(1, &s);
}

void listenerAdded() {
  if (!Output::alive) return;
  ++out().listenersAlive;
  out().applyListenerGain();
}
void listenerRemoved() {
  if (!Output::alive) return;
  --out().listenersAlive;
  out().applyListenerGain();
}
void listenerEnabled(bool on) {
  if (!Output::alive) return;
  out().listenersEnabled += on ? 1 : -1;
  out().applyListenerGain();
}

}  // namespace detail
}  // namespace eng::audio

namespace eng {

AudioSystem& AudioSystem::install(Scene& s) {
  if (auto* existing = s.service<AudioSystem>()) return *existing;
  return s.addSystem(std::make_shared<AudioSystem>());
}

void AudioSystem::onLateUpdate(Scene& s) { audio::advance(s.time().unscaledDeltaTime); }

}  // namespace eng
