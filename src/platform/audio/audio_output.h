#pragma once
// Internal: the process-wide output shared by clips, sources and the
// listener. Not for game code.
//
// Two outputs behind one set of calls: OpenAL on a real device, or (headless,
// or no device) a silent clock that keeps each source's playback position
// the way OpenAL Soft's loopback mixer at 8 kHz would, with no mixing and no
// decoded samples at all.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace eng {

struct AudioClipData {
  std::string name;
  int channels = 1;
  int sampleRate = 22050;
  int64_t frames = 0;  // sample frames, known from the file's header
  float length = 0;    // seconds
  // Interleaved samples: decoded on first use (decodedSamples), so a clip
  // that is loaded but never heard, or heard only by the silent clock,
  // costs its header alone.
  const std::vector<int16_t>& decodedSamples() const;
  // The output's copy, made on first play.
  mutable unsigned buffer = 0;
  ~AudioClipData();

  // Filled by the loader: the compressed file, until it is decoded.
  mutable std::vector<unsigned char> encoded;
  mutable std::vector<int16_t> samples;
  mutable bool decoded = false;
  std::string path;  // for the log
};

namespace audio::detail {

// Opens the output on first use; false when no output could be made at all
// (then nothing plays and every position reads 0).
bool ready();
void releaseBuffer(unsigned buffer);
// A source id (0 when the output is not ready).
unsigned newSource();
void releaseSource(unsigned source);
// Attaches the clip (stopping the source); false if it cannot play.
bool bind(unsigned source, const AudioClipData& clip);
// The source's own volume and channel: the output applies the listener
// switch to world sources and leaves UI sources alone.
void setSourceGain(unsigned source, float volume, bool uiChannel);
// The gain the source is heard at now: its volume, times 0 while the
// listener switch silences its channel.
float heardGain(unsigned source);
void setPitch(unsigned source, float pitch);
void setLoop(unsigned source, bool loop);
// From the start.
void play(unsigned source);
void stop(unsigned source);
bool playing(unsigned source);
// Seconds into the attached clip.
float offset(unsigned source);
void setOffset(unsigned source, float seconds);
void listenerAdded();
void listenerRemoved();
void listenerEnabled(bool on);

}  // namespace audio::detail
}  // namespace eng
