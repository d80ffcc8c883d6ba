/*
 * Turns the scene's UI objects into screen rectangles and pointer input into button callbacks. One
 * depth-first walk in draw order feeds hit tests, the draw list and the control listing, so what
 * is drawn on top is also what a press reaches. Pointer calls and presses by name share one queue,
 * which onUiEvents empties, pairing downs with ups through pointers_. Fades advance separately in
 * onLateUpdate, from a list that Graphic::fadeAlpha adds to.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/render/overlay.h"

namespace eng {
namespace {

int orderOf(const GameObject* o) {
  auto* rt = o->getComponent<RectTransform>();
  return rt ? rt->order : 0;
}

// Siblings in draw order. Most sibling lists are already in order (orders
// all 0), so they are walked in place; only the others are copied and sorted.
template <class F>
void forEachInOrder(const std::vector<GameObject*>& siblings, F&& f) {
  bool inOrder = true;
  int prev = 0;
  for (size_t i = 0; i < siblings.size(); ++i) {
    int o = orderOf(siblings[i]);
    if (i > 0 && o < prev) {
      inOrder = false;
      break;
    }
    prev = o;
  }
  // Equal neighbours count as in order: 0, 0, 1 is walked in place, while 0, 2, 1 stops the scan
  // at the 1 and takes the sorted copy.
  if (inOrder) {
    for (size_t i = 0; i < siblings.size(); ++i) f(siblings[i]);
    return;
  }
  std::vector<GameObject*> v = siblings;
  std::stable_sort(v.begin(), v.end(), [](const GameObject* a, const GameObject* b) {
    return orderOf(a) < orderOf(b);
  });
  for (GameObject* o : v) f(o);
}

// Anchors are fractions of the parent with y up; the screen has y down.
// The layout in force: scale and whether narrow placements apply.
struct Layout {
  float s;
  bool narrow;
};

// With scale 1.5 on a 2400x1080 canvas, anchors (1,0) and offsets (-200,20)..(-20,200) give x from
// 2400 - 300 = 2100 to 2400 - 30 = 2370 and y from 1080 - 300 = 780 to 1080 - 30 = 1050, a 270x270
// box.
Rect placeIn(const RectTransform& rt, const Rect& p, Layout l) {
  RectTransform::Placement q{rt.anchorMin, rt.anchorMax, rt.offsetMin, rt.offsetMax};
  if (l.narrow && rt.narrow) q = *rt.narrow;
  const float s = l.s;
  float bottom = p.y + p.h;
  float x0 = p.x + q.anchorMin.x * p.w + q.offsetMin.x * s;
  float x1 = p.x + q.anchorMax.x * p.w + q.offsetMax.x * s;
  float yb = bottom - q.anchorMin.y * p.h - q.offsetMin.y * s;
  float yt = bottom - q.anchorMax.y * p.h - q.offsetMax.y * s;
  return {x0, yt, std::max(0.0f, x1 - x0), std::max(0.0f, yb - yt)};
}

// Depth first in draw order; f(object, rect) for every object with a
// RectTransform. Hidden subtrees are skipped unless asked for.
template <class F>
void walk(GameObject& o, const Rect& parent, Layout l, bool includeHidden, F& f) {
  if (!includeHidden && !o.activeInHierarchy()) return;
  // An object without a RectTransform is not passed to f, but its children are still laid out,
  // against the rectangle it was given.
  Rect r = parent;
  if (auto* rt = o.getComponent<RectTransform>()) {
    r = placeIn(*rt, parent, l);
    f(o, r);
  }
  forEachInOrder(o.children(), [&](GameObject* ch) { walk(*ch, r, l, includeHidden, f); });
}

bool catchesPointer(const GameObject& o) {
  for (auto& c : o.components()) {
    auto* g = dynamic_cast<const Graphic*>(c.get());
    if (g && g->enabled() && g->raycastTarget) return true;
  }
  return false;
}

GameObject* findAnyNamed(const std::vector<GameObject*>& level, std::string_view name) {
  for (GameObject* o : level) {
    if (o->name() == name) return o;
    if (GameObject* d = findAnyNamed(o->children(), name)) return d;
  }
  return nullptr;
}

std::string pathOf(const GameObject& o) {
  std::string p = o.name();
  for (const GameObject* a = o.parent(); a; a = a->parent()) p = a->name() + "/" + p;
  return p;
}

// Goes through double so that the JSON shows 0.85 for a float 0.85 and not the float's longer
// decimal tail.
double round2(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

template <class Fn>
void fire(const Fn& fn) {
  // A copy: the handler may reassign the very function it runs from.
  if (fn) {
    auto copy = fn;
    copy();
  }
}

}  // namespace

template <class F>
void UiSystem::walkAll(bool includeHidden, F& f) const {
  Rect c = canvasRect();
  const Layout l{scale(), narrow()};
  // UI hangs from roots that carry a RectTransform: the world's roots (the
  // course, the truck, its props) and all below them are never walked. Which
  // roots those are is looked at again only when the roots have changed.
  if (uiRootsVersion_ != scene_->rootsVersion()) {
    uiRoots_.clear();
    for (GameObject* root : scene_->rootList())
      if (root->getComponent<RectTransform>()) uiRoots_.push_back(root);
    uiRootsVersion_ = scene_->rootsVersion();
  }
  forEachInOrder(uiRoots_, [&](GameObject* root) { walk(*root, c, l, includeHidden, f); });
}

namespace {

TextAlign alignOf(Text::Align a) {
  switch (a) {
    case Text::Align::Left:
      return TextAlign::Left;
    case Text::Align::Right:
      return TextAlign::Right;
    case Text::Align::Center:
      break;
  }
  return TextAlign::Center;
}

// The draw list in the renderer's own terms: render sees no UI header, the UI
// sees only this one render header.
class UiOverlay final : public Overlay {
 public:
  explicit UiOverlay(const UiSystem& ui) : ui_(ui) {}
  float overlayScale() const override { return ui_.scale(); }
  Rect overlayRect(const GameObject& widget) const override { return ui_.rectOf(widget); }
  std::vector<OverlayItem> overlayItems() const override {
    std::vector<OverlayItem> out;
    for (const UiDrawItem& d : ui_.drawList()) {
      OverlayItem& it = out.emplace_back();
      it.object = d.object;
      it.rect = d.rect;
      it.color = d.graphic->color;
      it.disabled = d.disabled;
      it.pressed = d.pressed;
      if (const auto* img = dynamic_cast<const Image*>(d.graphic)) {
        it.kind = OverlayItem::Kind::Sprite;
        it.sprite = img->sprite;
      } else if (const auto* txt = dynamic_cast<const Text*>(d.graphic)) {
        it.kind = OverlayItem::Kind::Text;
        it.text = txt->text;
        it.fontSize = txt->fontSize;
        it.align = alignOf(txt->align);
        it.outline = txt->outline;
      }
    }
    return out;
  }

 private:
  // A system of the same scene as this service: they go together.
  const UiSystem& ui_;
};

}  // namespace

UiSystem& UiSystem::install(Scene& s) {
  if (auto* ui = s.service<UiSystem>()) return *ui;
  UiSystem& ui = s.addSystem(std::make_shared<UiSystem>(s));
  // A renderer, if the scene has one, draws the UI through this.
  s.setService<Overlay>(std::make_shared<UiOverlay>(ui));
  return ui;
}

void UiSystem::setScreenSize(int w, int h) {
  w_ = std::max(0, w);
  h_ = std::max(0, h);
}

void UiSystem::setBottomInset(float pixels) { inset_ = pixels > 0 ? pixels : 0; }

Rect UiSystem::canvasRect() const {
  // An inset taller than the screen leaves a canvas of height 0, for which scale() returns 0.
  float inset = std::min(inset_, static_cast<float>(h_));
  return {0, 0, static_cast<float>(w_), static_cast<float>(h_) - inset};
}

float UiSystem::scale() const {
  Rect c = canvasRect();
  if (c.w <= 0 || c.h <= 0) return 0;
  // The same test as narrow(), so the scale and the choice of placements agree. A 1080x2400 canvas
  // gets min(1080 / 720, 2400 / 1280) = min(1.5, 1.875) = 1.5.
  if (c.w < c.h) return std::min(c.w / kNarrowRefWidth, c.h / kNarrowRefHeight);
  return std::min(c.w / kRefWidth, c.h / kRefHeight);
}

bool UiSystem::narrow() const {
  Rect c = canvasRect();
  return c.w < c.h;
}

Rect UiSystem::rectOf(const GameObject& o) const {
  std::vector<const RectTransform*> chain;
  for (const GameObject* a = &o; a; a = a->parent())
    if (auto* rt = a->getComponent<RectTransform>()) chain.push_back(rt);
  Rect r = canvasRect();
  const Layout l{scale(), narrow()};
  // The chain was gathered from the object up, but each rectangle needs its parent's first, so it
  // is applied in reverse, from the root down. This and walk() both use placeIn, so they agree on
  // where an object is.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = placeIn(**it, r, l);
  return r;
}

GameObject* UiSystem::hit(Vec2 p) const {
  Rect screen{0, 0, static_cast<float>(w_), static_cast<float>(h_)};
  if (!screen.contains(p)) return nullptr;
  GameObject* top = nullptr;
  auto f = [&](GameObject& o, const Rect& r) {
    // The walk goes back to front, so each later match overrides the earlier one and the last is
    // the topmost.
    if (r.contains(p) && catchesPointer(o)) top = &o;
  };
  walkAll(false, f);
  return top;
}

Button* UiSystem::buttonAt(Vec2 p) const {
  GameObject* h = hit(p);
  // A widget on top with no button on it or above it in the hierarchy blocks the press: the search
  // climbs its parents and does not try what lies under it on the screen.
  return h ? h->getComponentInParent<Button>() : nullptr;
}

std::vector<UiDrawItem> UiSystem::drawList() const {
  std::vector<UiDrawItem> out;
  auto f = [&](GameObject& o, const Rect& r) {
    Button* b = nullptr;
    bool looked = false;
    for (auto& c : o.components()) {
      auto* g = dynamic_cast<const Graphic*>(c.get());
      if (!g || !g->enabled()) continue;
      if (!looked) {
        b = o.getComponentInParent<Button>();
        looked = true;
      }
      out.push_back({&o, g, r, b && !b->responds(), b && b->held()});
    }
  };
  walkAll(false, f);
  return out;
}

// Why a press at the centre of `o` would not reach its button ("" = it would).
std::string UiSystem::whyNot(const GameObject& o, Vec2* at) const {
  // The tests build on each other: the centre is computed only for an object with a RectTransform
  // and a responding button. When one of these first four tests fails, *at stays untouched.
  if (!o.activeInHierarchy()) return "hidden";
  if (!o.getComponent<RectTransform>()) return "not a UI control";
  Button* b = o.getComponentInParent<Button>();
  if (!b) return "not a button";
  if (!b->responds()) return "not responding";
  Vec2 c = rectOf(o).center();
  if (at) *at = c;
  if (!Rect{0, 0, static_cast<float>(w_), static_cast<float>(h_)}.contains(c))
    return "off the screen";
  // Buttons are compared, not objects, so a label drawn over its own button still counts as
  // reaching it.
  if (buttonAt(c) == b) return {};
  GameObject* h = hit(c);
  return h ? "covered by \"" + h->name() + "\"" : "catches no pointer";
}

std::vector<UiControlInfo> UiSystem::controls() const {
  std::vector<UiControlInfo> out;
  auto f = [&](GameObject& o, const Rect& r) {
    auto* own = o.getComponent<Button>();
    auto* g = o.getComponent<Graphic>();
    if (!own && !g) return;
    UiControlInfo info;
    info.object = &o;
    info.name = o.name();
    info.path = pathOf(o);
    if (own) {
      info.kind = "Button";
    } else if (dynamic_cast<Text*>(g)) {
      info.kind = "Text";
    } else if (dynamic_cast<Image*>(g)) {
      info.kind = "Image";
    } else {
      info.kind = "Graphic";
    }
    if (auto* t = o.getComponent<Text>()) info.text = t->text;
    if (auto* im = o.getComponent<Image>()) info.sprite = im->sprite;
    if (g) info.alpha = g->color.a;
    info.rect = r;
    info.shown = o.activeInHierarchy();
    Button* b = o.getComponentInParent<Button>();
    info.interactable = b && b->responds();
    info.responding = whyNot(o, nullptr).empty();
    out.push_back(std::move(info));
  };
  walkAll(true, f);
  return out;
}

std::string UiSystem::dumpJsonLines() const {
  std::string out;
  for (const UiControlInfo& c : controls()) {
    nlohmann::json j = {{"name", c.name},
                        {"path", c.path},
                        {"kind", c.kind},
                        {"text", c.text},
                        {"sprite", c.sprite},
                        {"alpha", round2(c.alpha)},
                        {"x", round2(c.rect.x)},
                        {"y", round2(c.rect.y)},
                        {"w", round2(c.rect.w)},
                        {"h", round2(c.rect.h)},
                        {"shown", c.shown},
                        {"interactable", c.interactable},
                        {"responding", c.responding}};
    // Names and texts come from data: a broken byte must not end the dump.
    out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

void UiSystem::pointerDown(int id, Vec2 p) { queue_.push_back({PointerEvent::Down, id, p}); }
void UiSystem::pointerUp(int id, Vec2 p) { queue_.push_back({PointerEvent::Up, id, p}); }
void UiSystem::pointerMove(int id, Vec2 p) { queue_.push_back({PointerEvent::Move, id, p}); }

void UiSystem::cancelPointers() {
  // Queued behind the events already waiting, so a down from earlier in the same frame is handled
  // first and then lifted as well. The id is not read for this kind.
  queue_.push_back({PointerEvent::Cancel, 0, {}});
  // The named fingers count as up at once, so a downByName after this queues a fresh down behind
  // the cancel instead of being taken as still held.
  for (auto& [name, f] : fingers_) f.down = false;
}

bool UiSystem::checkNamed(std::string_view verb, std::string_view name, Vec2* at) const {
  std::string why;
  if (GameObject* o = scene_->find(name)) {
    why = whyNot(*o, at);
  } else {
    why = findAnyNamed(scene_->roots(), name) ? "hidden" : "absent";
  }
  if (why.empty()) return true;
  devlog::write("UI: " + std::string(verb) + " \"" + std::string(name) + "\" did nothing: " + why);
  return false;
}

UiSystem::Finger& UiSystem::fingerFor(std::string_view name) {
  auto it = fingers_.find(name);
  if (it == fingers_.end()) {
    it = fingers_.emplace(std::string(name), Finger{}).first;
    it->second.id = nextFingerId_++;
  }
  return it->second;
}

bool UiSystem::pressByName(std::string_view name) {
  Vec2 at;
  if (!checkNamed("press", name, &at)) return false;
  Finger& f = fingerFor(name);
  // Both events carry the same centre, so the pair ends in a click if the button still takes
  // presses there when they are handled. If downByName already holds this finger, handleDown first
  // lifts that hold without a click.
  queue_.push_back({PointerEvent::Down, f.id, at});
  queue_.push_back({PointerEvent::Up, f.id, at});
  f.down = false;
  f.pos = at;
  return true;
}

bool UiSystem::downByName(std::string_view name) {
  Vec2 at;
  if (!checkNamed("down", name, &at)) return false;
  Finger& f = fingerFor(name);
  // Already held counts as success, and no second down is queued, since handleDown would release
  // the button and press it anew.
  if (f.down) return true;
  queue_.push_back({PointerEvent::Down, f.id, at});
  f.down = true;
  f.pos = at;
  return true;
}

bool UiSystem::upByName(std::string_view name) {
  auto it = fingers_.find(name);
  if (it == fingers_.end() || !it->second.down) {
    devlog::write("UI: up \"" + std::string(name) + "\" did nothing: not held");
    return false;
  }
  Finger& f = it->second;
  Vec2 at;
  bool ok = checkNamed("up", name, &at);
  // The finger lifts either way, so whatever it held gets its release.
  queue_.push_back({PointerEvent::Up, f.id, ok ? at : f.pos});
  f.down = false;
  return ok;
}

void UiSystem::handleDown(int id, Vec2 pos) {
  auto old = pointers_.find(id);
  // A second down without an up (a lost event): lift the first one quietly.
  if (old != pointers_.end() && old->second.down) handleUp(id, old->second.pos, false);
  Button* b = buttonAt(pos);
  if (b && !b->responds()) b = nullptr;
  // Recorded even when no button was hit. The held button is fixed here, so sliding onto another
  // one and lifting there clicks neither.
  Pointer& p = pointers_[id];
  p.down = true;
  p.pos = pos;
  p.held = b;
  if (!b) return;
  // Counted before the handler, so held() is already true inside onPress.
  ++b->pointers_;
  fire(b->onPress);
}

void UiSystem::handleUp(int id, Vec2 pos, bool click) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  Ref<Button> held = it->second.held;
  pointers_.erase(it);
  Button* b = held.get();
  if (!b) return;
  // A count and not a flag: with two fingers on a pedal, lifting one takes it from 2 to 1 and
  // held() stays true.
  if (b->pointers_ > 0) --b->pointers_;
  // Judged before the release handler runs, which may hide the button.
  bool over = click && b->responds() && b->gameObject().activeInHierarchy() && buttonAt(pos) == b;
  // The release goes out even when the pointer has left the button or the button has stopped
  // responding, so what onPress started can be ended. A click comes after it.
  fire(b->onRelease);
  if (over) fire(b->onClick);
}

void UiSystem::onUiEvents(Scene&) {
  // Events queued by handlers wait for the next frame.
  std::vector<PointerEvent> events = std::move(queue_);
  // A moved-from vector is only promised to be valid, not empty.
  queue_.clear();
  for (const PointerEvent& e : events) {
    switch (e.kind) {
      case PointerEvent::Down:
        handleDown(e.id, e.pos);
        break;
      case PointerEvent::Up:
        handleUp(e.id, e.pos, true);
        break;
      case PointerEvent::Move:
        // Only the position changes: a finger that slides off its button still holds it, and moves
        // of a pointer that is not down are dropped.
        if (auto it = pointers_.find(e.id); it != pointers_.end()) it->second.pos = e.pos;
        break;
      case PointerEvent::Cancel: {
        // handleUp erases from pointers_, so the ids are copied out first. Sorting them gives the
        // releases a fixed order, which the unordered_map does not promise.
        std::vector<int> ids;
        for (auto& [pid, p] : pointers_) ids.push_back(pid);
        std::sort(ids.begin(), ids.end());
        for (int pid : ids) handleUp(pid, {}, false);
        break;
      }
    }
  }
}

void UiSystem::trackFade(Graphic& g) {
  // fadeAlpha skips this call while the flag is set, so a Graphic is listed once and not advanced
  // twice in a frame.
  g.fadeQueued_ = true;
  fades_.emplace_back(&g);
}

void UiSystem::onLateUpdate(Scene& s) {
  float dt = s.time().deltaTime;
  for (size_t i = 0; i < fades_.size();) {
    Graphic* g = fades_[i].get();
    if (g) g->advanceFade(dt);
    if (g && g->fading()) {
      ++i;
      continue;
    }
    // Lets the next fadeAlpha list it again. A fade cut short with seconds <= 0 also leaves the
    // list here.
    if (g) g->fadeQueued_ = false;
    // The last entry fills the gap and i stays, so that entry is still advanced in this pass. The
    // list's order carries no meaning.
    fades_[i] = fades_.back();
    fades_.pop_back();
  }
}

}  // namespace eng
