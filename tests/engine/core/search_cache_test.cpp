/*
 * Checks that remembered component searches give the same answers as searches done afresh. The
 * first suite fills a ChildrenSearchCache, changes the tree in one way and compares it with
 * GetComponentsInChildren. The second compares searches by type, which keep one cast result per
 * concrete class, with a plain dynamic_cast loop. Each search runs before the change or twice
 * over, because a stale or wrong kept answer can show only once something has been kept.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::Recorder;
using coretest::WorldFixture;
using engine::GameObject;

// Turns results into names, which keeps their order and makes failures readable. It reads every
// pointer, so the components found must still be alive.
std::vector<std::string> Labels(const std::vector<Recorder*>& found) {
  std::vector<std::string> out;
  for (const Recorder* r : found) out.push_back(r->label);
  return out;
}

// Handles for the cases to act on: a and b are children of root, a1 sits under a, and elsewhere
// starts outside the searched tree.
struct Tree {
  GameObject* root;
  GameObject* a;
  GameObject* b;
  GameObject* elsewhere;
};

struct CacheCase {
  const char* change;
  std::function<void(engine::World&, Tree&)> apply;
};

class ChildrenSearchCacheTest : public ::testing::TestWithParam<CacheCase> {};

// After each change a kept search must find exactly what a fresh search finds, with and without
// inactive objects.
TEST_P(ChildrenSearchCacheTest, FindsWhatAFreshSearchFinds) {
  WorldFixture f;
  Tree t;
  t.root = f.WithRecorder("root");
  t.a = f.WithRecorder("a", t.root);
  t.b = f.WithRecorder("b", t.root);
  f.WithRecorder("a1", t.a);
  t.elsewhere = f.WithRecorder("elsewhere");
  // One cache for each search mode, both filled before the change. The expected order is depth
  // first, so a1 comes before b.
  engine::ChildrenSearchCache<Recorder> active, all;
  ASSERT_EQ(Labels(active.Get(*t.root)), (std::vector<std::string>{"root", "a", "a1", "b"}));
  all.Get(*t.root, true);

  GetParam().apply(f.world, t);
  EXPECT_EQ(Labels(active.Get(*t.root)), Labels(t.root->GetComponentsInChildren<Recorder>())) << GetParam().change;
  // Uses its own cache because the answers differ: with a deactivated, the active search gives
  // root and b, while this one still gives root, a, a1 and b.
  EXPECT_EQ(Labels(all.Get(*t.root, true)), Labels(t.root->GetComponentsInChildren<Recorder>(true)))
      << GetParam().change;
  f.world.Frame(0.02f);  // what Destroy queued is freed now
  // Asks again after the freeing, since a cache that still held a freed component would hand out a
  // dangling pointer.
  EXPECT_EQ(Labels(active.Get(*t.root)), Labels(t.root->GetComponentsInChildren<Recorder>())) << GetParam().change;
}

// Each case alters the set or the order of what lies below root. Moving b to the front, for
// example, turns root, a, a1, b into root, b, a, a1, which a check on the count alone would miss.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChildrenSearchCacheTest,
    ::testing::Values(
        CacheCase{"component added below",
                  [](engine::World&, Tree& tree) { tree.b->AddComponent<Recorder>()->label = "b2"; }},
        CacheCase{"object made below", [](engine::World& w, Tree& tree) {
                    w.CreateObject("new", tree.b)->AddComponent<Recorder>()->label = "new";
                  }},
        CacheCase{"component destroyed",
                  [](engine::World& w, Tree& tree) { w.Destroy(tree.a->GetComponent<Recorder>()); }},
        CacheCase{"object destroyed", [](engine::World& w, Tree& tree) { w.Destroy(tree.a); }},
        CacheCase{"child moved away",
                  [](engine::World&, Tree& tree) { tree.a->transform().SetParent(&tree.elsewhere->transform()); }},
        CacheCase{"object moved in",
                  [](engine::World&, Tree& tree) { tree.elsewhere->transform().SetParent(&tree.b->transform()); }},
        CacheCase{"sibling order changed", [](engine::World&, Tree& tree) { tree.b->transform().SetSiblingIndex(0); }},
        CacheCase{"child deactivated", [](engine::World&, Tree& tree) { tree.a->SetActive(false); }}),
    [](const ::testing::TestParamInfo<CacheCase>& p) {
      // Test names may hold letters, digits and underscores, so "child moved away" becomes
      // "child_moved_away".
      std::string name = p.param.change;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// ---- searches by type: the cast each one makes is kept per most-derived class ----

struct Tagged {  // not a component: found by a cross cast, at an offset from the Component part
  virtual ~Tagged() = default;
  int tag = 7;
};
class Base : public engine::Component {
 public:
  int b = 1;
};
class Derived : public Base {
 public:
  int d = 2;
};
// Here the Component part comes first and Tagged after it, the reverse of Flipped, so the two need
// different offsets for the same search.
class Mixed : public engine::Component, public Tagged {
 public:
  int m = 3;
};
class Flipped : public Tagged, public engine::Component {  // its Component part is not at its start
 public:
  int f = 4;
};
class Other : public engine::Component {};

// What an uncached search finds: every live component that dynamic_cast accepts, in order.
template <class T>
std::vector<T*> Reference(const GameObject& g) {
  std::vector<T*> out;
  for (const auto& c : g.components())
    if (!c->isDestroying())
      if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

// Holds the three search calls to the reference result. The single searches must give its first
// element, or null when it is empty. GetComponentInChildren can share that expectation because the
// objects passed in have no children.
template <class T>
void ExpectSearchesMatch(GameObject& g, const char* type) {
  const std::vector<T*> want = Reference<T>(g);
  for (int round = 0; round < 2; ++round) {  // the first round fills the kept casts, the second reads them
    EXPECT_EQ(g.GetComponents<T>(), want) << type << " on " << g.name() << ", round " << round;
    EXPECT_EQ(g.GetComponent<T>(), want.empty() ? nullptr : want.front()) << type << " on " << g.name();
    EXPECT_EQ(g.GetComponentInChildren<T>(), want.empty() ? nullptr : want.front()) << type << " on " << g.name();
  }
}

// Hides the searched type behind a std::function, so that one parameterized suite can run checks
// for different template arguments.
struct CastCase {
  const char* type;
  std::function<void(GameObject&, const char*)> check;
};

class KeptCastTest : public ::testing::TestWithParam<CastCase> {};

// Objects holding the same classes in different orders and subsets, searched for each type: a
// class's kept answer (an offset, or "not one") must be right for every object that holds one.
TEST_P(KeptCastTest, FindsWhatDynamicCastFinds) {
  WorldFixture f;
  GameObject* all = f.world.CreateObject("all");
  all->AddComponent<Other>();
  all->AddComponent<Flipped>();
  all->AddComponent<Base>();
  all->AddComponent<Mixed>();
  all->AddComponent<Derived>();
  // The same classes in the opposite order, without Other, so an answer kept by position instead
  // of by class would fail.
  GameObject* reversed = f.world.CreateObject("reversed");
  reversed->AddComponent<Derived>();
  reversed->AddComponent<Mixed>();
  reversed->AddComponent<Base>();
  reversed->AddComponent<Flipped>();
  GameObject* some = f.world.CreateObject("some");
  some->AddComponent<Other>();
  some->AddComponent<Derived>();
  GameObject* dying = f.world.CreateObject("dying");
  // The Mixed is queued for destruction before the Flipped is added. A search for Tagged must skip
  // the dying one and return the Flipped, even though the class Mixed is a match.
  f.world.Destroy(dying->AddComponent<Mixed>());
  dying->AddComponent<Flipped>();
  // The objects are searched in turn for the same type, so casts kept from the first object are
  // reused on the later ones.
  for (GameObject* g : {all, reversed, some, dying}) GetParam().check(*g, GetParam().type);
}

// Binds T into the check. The name is passed along both for failure messages and as the test's
// name, which is why the const case is spelled with an underscore.
template <class T>
CastCase Case(const char* type) {
  return {type, [](GameObject& g, const char* t) { ExpectSearchesMatch<T>(g, t); }};
}

INSTANTIATE_TEST_SUITE_P(Types, KeptCastTest,
                         ::testing::Values(Case<engine::Component>("Component"), Case<Base>("Base"),
                                           Case<Derived>("Derived"), Case<Tagged>("Tagged"),
                                           Case<const Tagged>("const_Tagged"), Case<Mixed>("Mixed"),
                                           Case<Flipped>("Flipped"), Case<Other>("Other")),
                         [](const ::testing::TestParamInfo<CastCase>& p) { return std::string(p.param.type); });

TEST(KeptCast, ReadsTheRightPartOfAClassWhoseComponentPartIsNotFirst) {
  WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  auto* flipped = g->AddComponent<Flipped>();
  auto* mixed = g->AddComponent<Mixed>();
  // The second round repeats the search once the casts have been kept.
  for (int round = 0; round < 2; ++round) {
    std::vector<Tagged*> tagged = g->GetComponents<Tagged>();
    ASSERT_EQ(tagged.size(), 2u);
    // static_cast adjusts the pointer by the offset known at compile time, which gives an
    // independent value to compare with. A wrong offset would also show in tag and f, which are
    // read through the results.
    EXPECT_EQ(tagged[0], static_cast<Tagged*>(flipped));
    EXPECT_EQ(tagged[1], static_cast<Tagged*>(mixed));
    EXPECT_EQ(tagged[0]->tag, 7);
    EXPECT_EQ(g->GetComponent<Flipped>()->f, 4);
  }
}

TEST(ChildrenSearchCache, AnswersForTheObjectItWasLastAskedAbout) {
  WorldFixture f;
  GameObject* one = f.WithRecorder("one");
  GameObject* two = f.WithRecorder("two");
  engine::ChildrenSearchCache<Recorder> cache;
  EXPECT_EQ(Labels(cache.Get(*one)), std::vector<std::string>{"one"});
  // The cache holds an answer for one, and nothing in the tree has changed since. A different
  // starting object alone must make it search again.
  EXPECT_EQ(Labels(cache.Get(*two)), std::vector<std::string>{"two"});
}

}  // namespace
