#pragma once
// Internal: the process-wide OpenAL output shared by clips, sources and the
// listener. Not for game code.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace eng {

struct AudioClipData {
  std::string name;
  std::vector<int16_t> samples;  // interleaved
  int channels = 1;
  int sampleRate = 22050;
  float length = 0;  // seconds
  // The output's copy, made on first play.
  mutable unsigned buffer = 0;
  ~AudioClipData();
};

namespace audio::detail {

// Opens the output on first use; false when no OpenAL context could be made
// at all (then nothing plays and every position reads 0).
bool ready();
// The clip's buffer on the output (0 when not ready).
unsigned bufferFor(const AudioClipData& clip);
void releaseBuffer(unsigned buffer);
unsigned newSource();
void releaseSource(unsigned source);
// The source's own volume and channel: the output applies the listener
// switch to world sources and leaves UI sources alone.
void setSourceGain(unsigned source, float volume, bool uiChannel);
// The gain the source is heard at now: its volume, times 0 while the
// listener switch silences its channel.
float heardGain(unsigned source);
void listenerAdded();
void listenerRemoved();
void listenerEnabled(bool on);

}  // namespace audio::detail
}  // namespace eng
