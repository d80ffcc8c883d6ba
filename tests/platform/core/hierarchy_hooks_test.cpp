// Hooks that edit the hierarchy while the scene is switching objects on or off
// or destroying them: the walk under way must neither break nor leave an
// object whose state, parent or hooks disagree with the rest of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/scene.h"

using namespace eng;

namespace {

using Journal = std::vector<std::string>;

// Logs its hooks and keeps the balance of OnEnable against OnDisable; a test
// may give a hook one action to run, the first time it is called.
struct Hooked : Component {
  Journal* journal;
  std::string id;
  int balance = 0;
  std::function<void()> onEnable, onDisable, onDestroy;
  Hooked(Journal* j, std::string i) : journal(j), id(std::move(i)) {}
  void OnEnable() override {
    ++balance;
    journal->push_back(id + ":enable");
    once(onEnable);
  }
  void OnDisable() override {
    --balance;
    journal->push_back(id + ":disable");
    once(onDisable);
  }
  void OnDestroy() override {
    journal->push_back(id + ":destroy");
    once(onDestroy);
  }
  // Taken out before it runs: what it sets off may call the same hook again.
  static void once(std::function<void()>& f) {
    if (!f) return;
    auto run = std::move(f);
    f = nullptr;
    run();
  }
};

using Hook = std::function<void()> Hooked::*;

// What the engine reports freeing.
struct Obituaries : SceneSystem {
  std::vector<std::string> names;
  void onObjectDestroyed(GameObject& o) override { names.push_back(o.name()); }
};

// Objects by name, each with a Hooked of the same id.
struct World {
  Scene scene;
  Journal j;
  std::map<std::string, GameObject*> at;
  Obituaries& freed = scene.addSystem(std::make_shared<Obituaries>());

  GameObject& add(const std::string& name, const std::string& parent = "") {
    GameObject& o = scene.createObject(name, parent.empty() ? nullptr : at.at(parent));
    o.addComponent<Hooked>(&j, name);
    at[name] = &o;
    return o;
  }
  GameObject& operator[](const std::string& name) { return *at.at(name); }
  Hooked& hooks(const std::string& name) { return *at.at(name)->getComponent<Hooked>(); }
};

// Every link agrees both ways, every object can be reached from a root, every
// state follows the parent's, and a component has had one OnEnable more than
// OnDisable exactly while it is active and enabled.
std::vector<std::string> expectSound(Scene& s) {
  std::vector<std::string> names;
  std::function<void(GameObject&)> visit = [&](GameObject& o) {
    names.push_back(o.name());
    const bool parentOn = !o.parent() || o.parent()->activeInHierarchy();
    EXPECT_EQ(o.activeInHierarchy(), o.activeSelf() && parentOn) << o.name();
    for (auto& c : o.components()) {
      if (auto* h = dynamic_cast<Hooked*>(c.get())) {
        EXPECT_EQ(h->balance, h->isActiveAndEnabled() ? 1 : 0) << h->id;
      }
    }
    for (GameObject* ch : o.children()) {
      EXPECT_EQ(ch->parent(), &o) << ch->name();
      visit(*ch);
    }
  };
  for (GameObject* r : s.roots()) {
    EXPECT_EQ(r->parent(), nullptr) << r->name();
    visit(*r);
  }
  EXPECT_EQ(names.size(), s.objectCount());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// g > p > {a, b, c}, and the roots x and an inactive shelf. One hook of one
// object edits the hierarchy while g or p switches. The walk visits the
// children p had when it began, skips those that have left (their new parent
// set their state), and whatever arrives takes p's state as it is then.
TEST(SceneHierarchyHooks, ActivationWalkKeepsToTheChildrenItStartedWithWhateverHooksMove) {
  struct Case {
    const char* what;
    std::function<void(World&)> before;  // then the journal starts
    std::string owner;
    Hook hook;
    std::function<void(World&)> edit;
    std::function<void(World&)> flip;
    Journal journal;
  };
  const auto off = [](const char* n) { return [n](World& w) { w[n].setActive(false); }; };
  const auto on = [](const char* n) { return [n](World& w) { w[n].setActive(true); }; };
  const std::vector<Case> cases = {
      {"a child that moves itself out of a parent switching off comes back on",
       nullptr,
       "a",
       &Hooked::onDisable,
       [](World& w) { w["a"].setParent(nullptr); },
       off("p"),
       {"a:disable", "a:enable", "b:disable", "c:disable", "p:disable"}},
      {"a child moved away before its turn is left to its new parent",
       nullptr,
       "a",
       &Hooked::onDisable,
       [](World& w) { w["c"].setParent(&w["x"]); },
       off("p"),
       {"a:disable", "b:disable", "p:disable"}},
      {"an ancestor switching off: a later sibling moved away stays on",
       nullptr,
       "b",
       &Hooked::onDisable,
       [](World& w) { w["c"].setParent(&w["x"]); },
       off("g"),
       {"a:disable", "b:disable", "p:disable", "g:disable"}},
      {"children made under a parent switching off start off, without hooks",
       nullptr,
       "a",
       &Hooked::onDisable,
       [](World& w) {
         w.add("n1", "p");
         w.add("n2", "p");
       },
       off("p"),
       {"a:disable", "b:disable", "c:disable", "p:disable"}},
      {"an object moved under a parent switching off goes off once",
       nullptr,
       "a",
       &Hooked::onDisable,
       [](World& w) { w["x"].setParent(&w["p"]); },
       off("p"),
       {"a:disable", "x:disable", "b:disable", "c:disable", "p:disable"}},
      {"a child that moves itself onto the shelf while its parent switches on goes off again",
       off("p"),
       "a",
       &Hooked::onEnable,
       [](World& w) { w["a"].setParent(&w["shelf"]); },
       on("p"),
       {"p:enable", "a:enable", "a:disable", "b:enable", "c:enable"}},
      {"objects moved or made under a parent switching on come on once",
       [](World& w) {
         w["p"].setActive(false);
         w["x"].setParent(&w["shelf"]);
       },
       "b",
       &Hooked::onEnable,
       [](World& w) {
         w["x"].setParent(&w["p"]);
         w.add("n1", "p");
         w.add("n2", "p");
       },
       on("p"),
       {"p:enable", "a:enable", "b:enable", "x:enable", "n1:enable", "n2:enable", "c:enable"}},
      {"an ancestor switching on: a grandchild moving its sibling onto the shelf",
       off("g"),
       "a",
       &Hooked::onEnable,
       [](World& w) { w["c"].setParent(&w["shelf"]); },
       on("g"),
       {"g:enable", "p:enable", "a:enable", "b:enable"}},
      {"a child that switches its parent back on leaves everything on",
       nullptr,
       "a",
       &Hooked::onDisable,
       on("p"),
       off("p"),
       {"a:disable", "a:enable"}},
      {"a child that switches its parent off again leaves everything off",
       off("p"),
       "a",
       &Hooked::onEnable,
       off("p"),
       on("p"),
       {"p:enable", "a:enable", "a:disable", "p:disable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.add("g");
    w.add("p", "g");
    for (const char* n : {"a", "b", "c"}) w.add(n, "p");
    w.add("x");
    w.add("shelf").setActive(false);
    if (c.before) c.before(w);
    w.j.clear();
    w.hooks(c.owner).*c.hook = [&w, &c] { c.edit(w); };
    c.flip(w);
    EXPECT_EQ(w.j, c.journal);
    expectSound(w.scene);
  }
}

// d > k, and a live root. One hook of d or k, run while d is destroyed, adds
// to the dying hierarchy or moves something in or out of it. What the hooks
// attach to a dying object goes with it and gets the hooks of any destroyed
// component (OnDisable if it was enabled, then OnDestroy); what was dying when
// the hooks ran goes even if they move it away.
TEST(SceneHierarchyHooks, WhatTheHooksOfADyingObjectAttachToItGoesWithIt) {
  struct Case {
    const char* what;
    std::string owner;
    Hook hook;
    std::function<void(World&)> edit;
    Journal journal;
    std::vector<std::string> freed, left;  // sorted
  };
  const std::vector<Case> cases = {
      {"a component added by OnDisable to the dying object",
       "d",
       &Hooked::onDisable,
       [](World& w) { w["d"].addComponent<Hooked>(&w.j, "e"); },
       {"k:disable", "d:disable", "e:enable", "e:disable", "k:destroy", "d:destroy", "e:destroy"},
       {"d", "k"},
       {"live"}},
      {"a component added by OnDestroy to a dying child",
       "k",
       &Hooked::onDestroy,
       [](World& w) { w["k"].addComponent<Hooked>(&w.j, "e"); },
       {"k:disable", "d:disable", "k:destroy", "e:enable", "d:destroy", "e:disable", "e:destroy"},
       {"d", "k"},
       {"live"}},
      {"a child made by OnDestroy under the dying object",
       "d",
       &Hooked::onDestroy,
       [](World& w) { w.add("n", "d"); },
       {"k:disable", "d:disable", "k:destroy", "d:destroy", "n:enable", "n:disable", "n:destroy"},
       {"d", "k", "n"},
       {"live"}},
      {"a child made by OnDisable under a dying child, with one of its own",
       "k",
       &Hooked::onDisable,
       [](World& w) {
         w.add("n", "k");
         w.add("m", "n");
       },
       {"k:disable", "n:enable", "m:enable", "d:disable", "k:destroy", "d:destroy", "m:disable",
        "n:disable", "m:destroy", "n:destroy"},
       {"d", "k", "m", "n"},
       {"live"}},
      {"a live object moved by OnDisable under a dying child",
       "k",
       &Hooked::onDisable,
       [](World& w) { w["live"].setParent(&w["k"]); },
       {"k:disable", "d:disable", "k:destroy", "d:destroy", "live:disable", "live:destroy"},
       {"d", "k", "live"},
       {}},
      {"a dying child moved by OnDestroy under a live object",
       "d",
       &Hooked::onDestroy,
       [](World& w) { w["k"].setParent(&w["live"]); },
       {"k:disable", "d:disable", "k:destroy", "d:destroy"},
       {"d", "k"},
       {"live"}},
      {"the dying object moved by OnDisable under a live object",
       "k",
       &Hooked::onDisable,
       [](World& w) { w["d"].setParent(&w["live"]); },
       {"k:disable", "d:disable", "k:destroy", "d:destroy"},
       {"d", "k"},
       {"live"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.add("d");
    w.add("k", "d");
    w.add("live");
    w.j.clear();
    w.hooks(c.owner).*c.hook = [&w, &c] { c.edit(w); };
    Ref<GameObject> d = w["d"].ref(), k = w["k"].ref();
    w.scene.destroy(w["d"]);
    w.scene.flushDestroyed();
    EXPECT_EQ(w.j, c.journal);
    EXPECT_FALSE(d);
    EXPECT_FALSE(k);
    std::sort(w.freed.names.begin(), w.freed.names.end());
    EXPECT_EQ(w.freed.names, c.freed);
    EXPECT_EQ(expectSound(w.scene), c.left);
  }
}
