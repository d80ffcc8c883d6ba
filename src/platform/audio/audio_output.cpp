/*
 * Runs all sound through one process-wide Output, which settles once, at its first open(), on an
 * OpenAL device or on a silent clock that only counts playback positions. Most source calls in
 * detail first ask voice(id): a hit is handled on the SilentVoice, and null passes the call on to
 * OpenAL if a context exists. Volumes go through heard(), which folds in the listener counts, so a
 * change of those counts is written again to the live device sources. The silent clock moves only
 * when advance() is called, which AudioSystem does in its late update.
 */
#include "platform/audio/audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>

#ifndef __EMSCRIPTEN__
#endif

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/shared_library.h"

namespace eng::audio {
namespace {

// OpenAL, loaded when a windowed run first opens a device: a headless run
// (silent by design) maps neither it nor the sound libraries under it. The
// browser build links it and fills the table from it.
#define CARGORUN_AL_FUNCTIONS(X) \
  X(alBufferData)                \
  X(alDeleteBuffers)             \
  X(alDeleteSources)             \
  X(alGenBuffers)                \
  X(alGenSources)                \
  X(alGetError)                  \
  X(alGetSourcef)                \
  X(alGetSourcei)                \
  X(alSource3f)                  \
  X(alSourcePlay)                \
  X(alSourceRewind)              \
  X(alSourceStop)                \
  X(alSourcef)                   \
  X(alSourcei)                   \
  X(alcCloseDevice)              \
  X(alcCreateContext)            \
  X(alcDestroyContext)           \
  X(alcMakeContextCurrent)       \
  X(alcOpenDevice)

// The pointer types come from the header's own declarations through decltype, which does not
// evaluate the name, so this table alone needs no link against the library.
struct Al {
#define CARGORUN_AL_POINTER(name) decltype(&::name) name = nullptr;
  CARGORUN_AL_FUNCTIONS(CARGORUN_AL_POINTER)
#undef CARGORUN_AL_POINTER
  bool ok = false;
};

// Fills the table and sets ok last: the first library or symbol that fails returns early with ok
// false, so a partly filled table never counts as usable.
Al loadAl() {
  Al a;
#ifdef __EMSCRIPTEN__
#define CARGORUN_AL_LINKED(name) a.name = &::name;
  CARGORUN_AL_FUNCTIONS(CARGORUN_AL_LINKED)
#undef CARGORUN_AL_LINKED
#else
  std::string why;
  void* lib = openSharedLibrary("libopenal.so.1", false, why);
  if (!lib) {
    devlog::write("Audio: OpenAL could not be loaded: " + why);
    return a;
  }
#define CARGORUN_AL_LOOKUP(name)                              \
  if (!lookUpSymbol(lib, #name, a.name, why)) {               \
    devlog::write("Audio: OpenAL could not be used: " + why); \
    return a;                                                 \
  }
  CARGORUN_AL_FUNCTIONS(CARGORUN_AL_LOOKUP)
#undef CARGORUN_AL_LOOKUP
#endif
  a.ok = true;
  return a;
}

// Loaded on the first call; only reached with ok once openDevice() saw it.
const Al& al() {
  // The static keeps the first result, a failure included, so loading is tried once and logged
  // once.
  static const Al a = loadAl();
  return a;
}

// The silent clock counts positions as OpenAL Soft's loopback mixer did at
// 8 kHz, so every playback position, and so every run, stays what it was:
// output frames are whole, each source steps a 12-bit fixed-point number of
// its own samples per output frame (rounded), up to 255 samples.
constexpr int kSilentRate = 8000;
// One clip sample is 1 << 12 = 4096 units of position.
constexpr int kFracBits = 12;
constexpr float kMaxStep = 255;

struct SourceGain {
  float volume = 1;
  bool ui = false;
};

struct SilentVoice {
  bool used = false;
  SourceGain gain;
  const AudioClipData* clip = nullptr;
  bool playing = false;
  bool loop = false;
  float pitch = 1;
  uint64_t pos = 0;  // samples of the clip, fixed point
};

// Fixed-point units a voice moves per output frame. A 22050 Hz clip at pitch 1 gives 22050 / 8000
// = 2.75625 samples, times 4096 is 11289.6, rounded to 11290. The clip must be set.
uint64_t stepOf(const SilentVoice& v) {
  const float ratio = std::min(
      static_cast<float>(v.clip->sampleRate) / static_cast<float>(kSilentRate) * v.pitch, kMaxStep);
  const auto step = static_cast<uint64_t>(ratio * static_cast<float>(1 << kFracBits) + 0.5f);
  // A tiny pitch could round to 0, and a playing one-shot would then never reach its end.
  return std::max<uint64_t>(step, 1);
}

struct Output {
  bool opened = false;
  bool headless = true;
  bool silent = false;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  // The part of an output frame left over from earlier advances, below 1 between calls.
  double pendingFrames = 0;
  // Slots are reused but not erased, so an id keeps its index while others come and go. Growing
  // the vector moves the voices, so a pointer from voice() must not be held across newSource().
  std::vector<SilentVoice> voices;  // id = index + 1
  // Every live device source: the listener switch is applied per source, so
  // the UI's own sounds (a result's jingle) play while the world is silenced.
  std::unordered_map<unsigned, SourceGain> sources;
  int listenersAlive = 0;
  int listenersEnabled = 0;

  ~Output() {
    alive = false;
    // The context has to stop being current before it is destroyed, and it has to be gone before
    // its device can close.
    if (context) {
      al().alcMakeContextCurrent(nullptr);
      al().alcDestroyContext(context);
    }
    if (device) al().alcCloseDevice(device);
  }

  // Each failure leaves device and context null, so the rest of the code can take a non-null
  // context as a working output.
  bool openDevice() {
    if (!al().ok) return false;
    device = al().alcOpenDevice(nullptr);
    if (!device) return false;
    context = al().alcCreateContext(device, nullptr);
    if (!context || !al().alcMakeContextCurrent(context)) {
      if (context) al().alcDestroyContext(context);
      context = nullptr;
      al().alcCloseDevice(device);
      device = nullptr;
      return false;
    }
    return true;
  }

  void open() {
    if (opened) return;
    // Set before the attempt, so a failed device is not tried again and the choice of output stays
    // for the whole run.
    opened = true;
    // A headless run never reaches the sound library, so it probes no sound
    // server and decodes nothing.
    if (!headless && openDevice()) {
      devlog::write("Audio: playing on the default sound device");
    } else {
      silent = true;
      devlog::write(headless ? "Audio: headless run, sound is silent"
                             : "Audio: no sound device, the game runs silent");
    }
    applyListenerGain();
  }

  // With no listener at all the world is heard; it is muted only when listeners exist and none is
  // enabled. One alive and none enabled mutes, none alive does not.
  bool worldMuted() const { return listenersAlive > 0 && listenersEnabled == 0; }

  float heard(const SourceGain& g) const {
    // OpenAL refuses a negative gain, so it counts as 0.
    const float v = g.volume < 0 ? 0 : g.volume;
    return g.ui || !worldMuted() ? v : 0.0f;
  }

  void applyListenerGain() {
    // The silent clock has nothing to update here: heardGain() works its answer out when asked.
    if (!context) return;
    for (const auto& [id, g] : sources) al().alSourcef(id, AL_GAIN, heard(g));
  }

  // Null for a device run, id 0, an id out of range or a released slot. In a silent run context is
  // null too, so callers that fall through to the device path then do nothing.
  SilentVoice* voice(unsigned id) {
    if (!silent || id == 0 || id > voices.size()) return nullptr;
    SilentVoice& v = voices[id - 1];
    return v.used ? &v : nullptr;
  }

  void advance(float seconds) {
    if (!silent || seconds <= 0) return;
    // Only whole output frames move the voices and the rest is carried over. Steps of 1/60 s are
    // 133.33 frames each, so three of them count 133, 133 and 134 instead of losing a frame.
    pendingFrames += static_cast<double>(seconds) * kSilentRate;
    const auto frames = static_cast<uint64_t>(pendingFrames);
    pendingFrames -= static_cast<double>(frames);
    for (SilentVoice& v : voices) {
      if (!v.used || !v.playing || !v.clip) continue;
      // The clip's length in the same fixed-point units as pos.
      const uint64_t end = static_cast<uint64_t>(v.clip->frames) << kFracBits;
      if (end == 0) {
        v.playing = false;
        continue;
      }
      v.pos += frames * stepOf(v);
      if (v.pos < end) continue;
      if (v.loop) {
        // The remainder keeps the overshoot, also when one long step passes the end several times:
        // with an end of 409600 (100 samples), 420000 becomes 10400.
        v.pos %= end;
      } else {
        v.playing = false;
        v.pos = 0;
      }
    }
  }

  // A plain bool with a constant initial value, so it can still be read after the Output is
  // destroyed. Calls that may come from later static destructors check it before they touch out().
  static inline bool alive = true;
};

Output& out() {
  static Output o;
  return o;
}

}  // namespace

void configure(const Options& options) {
  Output& o = out();
  // Has an effect only before the first open(); after that the output is already chosen.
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
  return o.silent || o.context != nullptr;
}

namespace {
// The clip's buffer on the device (0 when it cannot have one).
unsigned bufferFor(const AudioClipData& clip) {
  // An existing buffer is reused. Without a device the clip is left undecoded.
  if (clip.buffer || !out().context) return clip.buffer;
  const std::vector<int16_t>& pcm = clip.decodedSamples();
  if (pcm.empty()) return 0;
  ALuint b = 0;
  al().alGenBuffers(1, &b);
  if (al().alGetError() != AL_NO_ERROR) return 0;
  // OpenAL wants the size in bytes, so the count of interleaved samples is multiplied by 2.
  al().alBufferData(b, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                    static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip.sampleRate);
  if (al().alGetError() != AL_NO_ERROR) {
    // The buffer's name already exists when filling it fails; deleting it avoids a leak, and
    // clip.buffer stays 0 so a later bind tries again.
    al().alDeleteBuffers(1, &b);
    return 0;
  }
  clip.buffer = b;
  return b;
}
}  // namespace

void releaseBuffer(unsigned buffer) {
  if (!buffer || !Output::alive || !out().context) return;
  ALuint b = buffer;
  al().alDeleteBuffers(1, &b);
}

unsigned newSource() {
  if (!ready()) return 0;
  Output& o = out();
  if (o.silent) {
    auto it = std::find_if(o.voices.begin(), o.voices.end(),
                           [](const SilentVoice& v) { return !v.used; });
    // No free slot, so the list grows by one; either way the slot is reset, and nothing of its
    // former user remains.
    if (it == o.voices.end()) it = o.voices.insert(o.voices.end(), SilentVoice{});
    *it = SilentVoice{};
    it->used = true;
    return static_cast<unsigned>(it - o.voices.begin()) + 1;
  }
  ALuint s = 0;
  al().alGenSources(1, &s);
  if (al().alGetError() != AL_NO_ERROR) return 0;
  // Every sound is heard as-is, wherever the camera is: the game's sounds
  // are voices, ambience and the truck the camera follows.
  al().alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  al().alSource3f(s, AL_POSITION, 0, 0, 0);
  o.sources[s] = {};
  // The default gain goes through heard() as well, so a source made while the world is muted
  // starts at 0.
  al().alSourcef(s, AL_GAIN, o.heard({}));
  return s;
}

void releaseSource(unsigned source) {
  if (!source || !Output::alive) return;
  Output& o = out();
  if (SilentVoice* v = o.voice(source)) {
    *v = SilentVoice{};
    return;
  }
  if (!o.context) return;
  o.sources.erase(source);
  ALuint s = source;
  // OpenAL refuses to change the buffer of a playing source, so the stop comes before the detach.
  al().alSourceStop(s);
  al().alSourcei(s, AL_BUFFER, 0);
  al().alDeleteSources(1, &s);
}

bool bind(unsigned source, const AudioClipData& clip) {
  Output& o = out();
  if (SilentVoice* v = o.voice(source)) {
    // Only the address is kept: the clip must outlive its use by this voice.
    v->clip = &clip;
    v->playing = false;
    v->pos = 0;
    return true;
  }
  if (!o.context || !source) return false;
  al().alSourceStop(source);
  const unsigned buf = bufferFor(clip);
  if (!buf) return false;
  al().alSourcei(source, AL_BUFFER, static_cast<ALint>(buf));
  return true;
}

void setSourceGain(unsigned source, float volume, bool uiChannel) {
  if (!source || !Output::alive) return;
  Output& o = out();
  if (SilentVoice* v = o.voice(source)) {
    v->gain = {volume, uiChannel};
    return;
  }
  if (!o.context) return;
  auto it = o.sources.find(source);
  if (it == o.sources.end()) return;
  // The source's own volume is stored, not the muted one, so it can be restored when a listener is
  // enabled again.
  it->second = {volume, uiChannel};
  al().alSourcef(source, AL_GAIN, o.heard(it->second));
}

float heardGain(unsigned source) {
  if (!source || !Output::alive) return 0;
  Output& o = out();
  if (SilentVoice* v = o.voice(source)) return o.heard(v->gain);
  auto it = o.sources.find(source);
  return it == o.sources.end() ? 0.0f : o.heard(it->second);
}

void setPitch(unsigned source, float pitch) {
  if (SilentVoice* v = out().voice(source)) {
    v->pitch = pitch;
    return;
  }
  if (out().context) al().alSourcef(source, AL_PITCH, pitch);
}

void setLoop(unsigned source, bool loop) {
  if (SilentVoice* v = out().voice(source)) {
    v->loop = loop;
    return;
  }
  if (out().context) al().alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void play(unsigned source) {
  if (SilentVoice* v = out().voice(source)) {
    v->pos = 0;
    // A voice with no clip stays stopped, so advance() never steps it.
    v->playing = v->clip != nullptr;
    return;
  }
  if (!out().context) return;
  al().alSourceRewind(source);
  al().alSourcePlay(source);
}

void stop(unsigned source) {
  if (SilentVoice* v = out().voice(source)) {
    v->playing = false;
    v->pos = 0;
    return;
  }
  if (out().context) al().alSourceStop(source);
}

bool playing(unsigned source) {
  if (SilentVoice* v = out().voice(source)) return v->playing;
  if (!out().context) return false;
  ALint state = 0;
  al().alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

float offset(unsigned source) {
  if (SilentVoice* v = out().voice(source)) {
    if (!v->clip) return 0;
    // Fixed point to samples, then to seconds: 45158400 / 4096 = 11025 samples, which at 22050 Hz
    // is 0.5 s.
    const double samples = static_cast<double>(v->pos) / static_cast<double>(1 << kFracBits);
    return static_cast<float>(samples / v->clip->sampleRate);
  }
  if (!out().context) return 0;
  ALfloat t = 0;
  al().alGetSourcef(source, AL_SEC_OFFSET, &t);
  return t;
}

void setOffset(unsigned source, float seconds) {
  if (SilentVoice* v = out().voice(source)) {
    if (!v->clip) return;
    // Whole samples and fraction are converted apart: 0.0001 s at 22050 Hz is 2.205 samples, so
    // whole is 2, frac is 839 and pos is 9031. The cap of 4095 keeps the fraction out of the whole
    // part's bits. Seconds must not be negative, as the cast is to an unsigned type;
    // AudioSource::setTime() clamps first.
    const double at = static_cast<double>(seconds) * v->clip->sampleRate;
    const auto whole = static_cast<uint64_t>(at);
    const auto frac = std::min<uint64_t>(
        static_cast<uint64_t>((at - static_cast<double>(whole)) * (1 << kFracBits)),
        (1 << kFracBits) - 1);
    v->pos = (whole << kFracBits) | frac;
    return;
  }
  if (out().context) al().alSourcef(source, AL_SEC_OFFSET, seconds);
}

void listenerAdded() {
  if (!Output::alive) return;
  // A listener that exists but is not yet enabled already mutes the world.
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
  // Callers must report each change once, or the count drifts; AudioListener's counted_ sees to
  // that.
  out().listenersEnabled += on ? 1 : -1;
  out().applyListenerGain();
}

}  // namespace detail
}  // namespace eng::audio

namespace eng {

AudioSystem& AudioSystem::install(Scene& s) {
  // A second system in the scene would advance the silent clock twice per frame.
  if (auto* existing = s.service<AudioSystem>()) return *existing;
  return s.addSystem(std::make_shared<AudioSystem>());
}

// Unscaled time, so slowing or stopping game time leaves playback positions running.
void AudioSystem::onLateUpdate(Scene& s) { audio::advance(s.time().unscaledDeltaTime); }

}  // namespace eng
