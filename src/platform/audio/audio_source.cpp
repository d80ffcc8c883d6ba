/*
 * Turns the fields of an AudioSource into calls on the shared output, and counts listeners for its
 * mute switch. The first play() takes a source id, binds the clip and starts it; later, Update()
 * passes on changed fields through sync(). The id goes back in OnDestroy() or the destructor,
 * whichever comes first.
 */
#include "platform/audio/audio_output.h"

namespace eng {

struct AudioSource::Impl {
  unsigned source = 0;
  const AudioClipData* bound = nullptr;  // the clip whose buffer is attached
  // Last values handed to the output, so Update only writes changes.
  float volume = -1, pitch = -1;
  // Ints rather than bools: -1 equals neither value, so the first sync writes both.
  int loop = -1, ui = -1;
};

AudioSource::AudioSource() : impl_(std::make_unique<Impl>()) {}

AudioSource::~AudioSource() {
  audio::detail::releaseSource(impl_->source);
  impl_->source = 0;
}

namespace {
void sync(AudioSource& a, AudioSource::Impl& im) {
  if (!im.source) return;
  if (im.volume != a.volume || im.ui != int(a.uiChannel)) {
    im.volume = a.volume;
    im.ui = a.uiChannel;
    audio::detail::setSourceGain(im.source, a.volume, a.uiChannel);
  }
  if (im.pitch != a.pitch) {
    im.pitch = a.pitch;
    // OpenAL refuses pitch <= 0; keep the last playable speed.
    audio::detail::setPitch(im.source, a.pitch > 0.01f ? a.pitch : 0.01f);
  }
  if (im.loop != int(a.loop)) {
    im.loop = a.loop;
    audio::detail::setLoop(im.source, a.loop);
  }
}
}  // namespace

void AudioSource::play() {
  if (!clip) return;
  Impl& im = *impl_;
  if (!im.source) im.source = audio::detail::newSource();
  if (!im.source) return;
  // Binding is skipped while the clip stays the same. After a failed bind, bound keeps its old
  // value and the next play() tries again.
  if (im.bound != clip.get()) {
    if (!audio::detail::bind(im.source, *clip)) return;
    im.bound = clip.get();
  }
  // Sent before the start, so the first moment is not heard with old settings.
  sync(*this, im);
  audio::detail::play(im.source);
}

void AudioSource::stop() {
  if (impl_->source) audio::detail::stop(impl_->source);
}

bool AudioSource::isPlaying() const {
  // A clip swapped in the field reads as not playing until play() binds it.
  if (!impl_->source || !clip || impl_->bound != clip.get()) return false;
  return audio::detail::playing(impl_->source);
}

float AudioSource::time() const {
  if (!isPlaying()) return 0;
  return audio::detail::offset(impl_->source);
}

float AudioSource::heardGain() const {
  return isPlaying() ? audio::detail::heardGain(impl_->source) : 0.0f;
}

void AudioSource::setTime(float seconds) {
  if (!impl_->source || !clip || impl_->bound != clip.get()) return;
  const float len = clip->length;
  if (seconds < 0) seconds = 0;
  // An offset at or past the end is refused by the device: land on the last sample.
  if (seconds >= len) seconds = len - 1.0f / static_cast<float>(clip->sampleRate);
  // A clip of length 0 gives a negative last-sample position, so clamp again.
  if (seconds < 0) seconds = 0;
  audio::detail::setOffset(impl_->source, seconds);
}

void AudioSource::OnEnable() {
  if (playOnAwake) play();
}

void AudioSource::OnDisable() { stop(); }

void AudioSource::OnDestroy() {
  audio::detail::releaseSource(impl_->source);
  // The destructor runs later and releaseSource() ignores 0, so the id is released once.
  impl_->source = 0;
  impl_->bound = nullptr;
}

void AudioSource::Update() { sync(*this, *impl_); }

AudioListener::AudioListener() { audio::detail::listenerAdded(); }
AudioListener::~AudioListener() {
  // Destroyed while enabled: its count must be taken back.
  if (counted_) audio::detail::listenerEnabled(false);
  audio::detail::listenerRemoved();
}
void AudioListener::OnEnable() {
  if (counted_) return;
  counted_ = true;
  audio::detail::listenerEnabled(true);
}
void AudioListener::OnDisable() {
  if (!counted_) return;
  counted_ = false;
  audio::detail::listenerEnabled(false);
}

}  // namespace eng
