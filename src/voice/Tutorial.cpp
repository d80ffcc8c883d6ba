#include "voice/Tutorial.h"

#include <algorithm>

#include "flow/GameController.h"
#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/ui.h"
#include "vehicle/Player.h"
#include "voice/voice_lists.h"

namespace {

void activate(const eng::Ref<eng::GameObject>& o, bool on = true) {
  if (eng::GameObject* g = o.get()) g->setActive(on);
}

// start <= t < end; the bounds are single-precision, as the track time is.
bool within(float t, float start, float end) { return start <= t && t < end; }

eng::RigidBody* bodyOf(const eng::Ref<eng::GameObject>& vehicle) {
  eng::GameObject* v = vehicle.get();
  return v ? v->getComponent<eng::RigidBody>() : nullptr;
}

}  // namespace

void Tutorial::Start() {
  if (eng::GameObject* gc = scene().findWithTag("GameController"))
    GameCon = gc->getComponent<GameController>();
  GameController* c = GameCon.get();
  if (c) player_rBody = bodyOf(c->Player);
  if (eng::RigidBody* rb = player_rBody.get()) rb->setConstraints(kHeldMask);
  holding_ = true;
  activate(text_SoundOn);
  activate(roadSign, false);
  const bool ru = voice::russian(scene());
  russian_ = ru;
  if (eng::GameObject* g = text_Go.get()) {
    g->setActive(false);
    if (auto* label = g->getComponentInChildren<eng::Text>(true))
      label->text = ru ? "Поехали!" : "Go!";
  }
  const auto& list = voice::pick(ru, soundPrefabs, soundPrefabs_eng);
  if (eng::GameObject* copy = voice::spawnVoice(scene(), list, 0, 0)) audio = copy->ref();
  if (eng::GameObject* t = text_SoundOn.get()) {
    if (auto* label = t->getComponentInChildren<eng::Text>(true))
      label->text = ru ? "Включи звук!" : "Turn on the sound";
  }
}

eng::RigidBody* Tutorial::vehicleBody() {
  GameController* c = GameCon.get();
  eng::RigidBody* live = c ? bodyOf(c->Player) : nullptr;
  // A restart replaced the vehicle: follow the new one, and keep holding it
  // while the timeline still holds.
  if (live && live != player_rBody.get()) {
    player_rBody = live;
    if (holding_) live->setConstraints(kHeldMask);
  }
  return player_rBody.get();
}

void Tutorial::Update() {
  eng::GameObject* a = audio.get();
  const auto* src = a ? a->getComponent<eng::AudioSource>() : nullptr;
  trackTime = src ? src->time() : 0;
  // A long frame can carry playback past the clip's end, where it reads 0:
  // it was still heard to the end.
  if (src && src->clip && !src->isPlaying() && heard_ > 0) playedTo_ = eng::clipLength(src->clip);
  RunTimeline();
  ShowCaptions(trackTime);
}

void Tutorial::ShowCaptions(float t) {
  const auto& lines = russian_ ? subtitles : subtitles_eng;
  const std::string* line = nullptr;
  // A finished voice-over reads 0 and shows nothing.
  if (t > 0) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const float next = i + 1 < lines.size() ? lines[i + 1].start : t + 1;
      if (lines[i].start <= t && t < std::min(lines[i].end + kSubtitleLinger, next)) {
        line = &lines[i].text;
        break;
      }
    }
  }
  if (eng::GameObject* g = text_Subtitle.get()) {
    if (line) {
      if (auto* label = g->getComponentInChildren<eng::Text>(true)) label->text = *line;
    }
    g->setActive(line != nullptr);
  }
  if (eng::GameObject* g = text_Go.get()) g->setActive(goUntil_ > 0 && t > 0 && t < goUntil_);
}

void Tutorial::release() {
  // The mark goes with the moment the hold ends, not with a repeat of it.
  if (holding_) goUntil_ = std::max(trackTime, heard_) + kGoSeconds;
  holding_ = false;
  if (eng::RigidBody* rb = vehicleBody()) rb->setConstraints(kReleasedMask);
}

void Tutorial::sendOff() {
  release();
  activate(text_SoundOn, false);
  if (GameController* c = GameCon.get()) c->tutorial = false;
}

void Tutorial::End() {
  sendOff();
  goUntil_ = -1;
  ShowCaptions(0);
  if (eng::GameObject* a = audio.get()) scene().destroy(*a);
  audio.reset();
}

void Tutorial::RunTimeline() {
  GameController* c = GameCon.get();
  if (!c) return;
  vehicleBody();
  const float t = trackTime;
  const float before = heard_;
  heard_ = std::max({heard_, t, playedTo_});
  // The load, the release and the pause control: without them the level
  // cannot be won or left, so a tick that carried playback over the whole
  // window fires them late. The other cues are skipped with their window.
  auto due = [&](float start, float end) {
    return within(t, start, end) || (before < start && heard_ >= end);
  };
  // Not over the pause or result panel; resuming shows the HUD anyway.
  auto showPause = [&] {
    if (!(c->panel_WinLoose && c->panel_WinLoose->activeSelf())) activate(c->b_pause);
  };
  if (within(t, 8.0f, 8.5f)) activate(c->backMirror);
  if (due(10.5f, 11.0f)) {
    eng::GameObject* v = c->Player.get();
    if (auto* p = v ? v->getComponent<Player>() : nullptr) {
      if (!p->cargos.empty()) activate(p->cargos[0]);
    }
  }
  if (within(t, 12.0f, 12.5f)) activate(c->box_current);
  if (within(t, 25.0f, 25.5f)) activate(c->b_gas);
  if (within(t, 26.2f, 26.7f)) activate(c->b_brake);
  if (within(t, 28.5f, 29.0f)) activate(c->b_handBrake);
  if (due(39.5f, 40.0f)) {
    activate(c->b_mini_restart);
    // Other languages have a shorter voice-over: they drive from here.
    if (!voice::russian(scene())) {
      showPause();
      release();
      c->tutorial = false;
    }
  }
  if (within(t, 49.5f, 50.5f)) activate(roadSign);
  if (due(69.5f, 70.0f)) {
    showPause();
    sendOff();
  }
}
