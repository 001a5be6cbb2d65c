#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::Recorder;
using coretest::WorldFixture;
using engine::GameObject;

std::vector<std::string> Labels(const std::vector<Recorder*>& found) {
  std::vector<std::string> out;
  for (const Recorder* r : found) out.push_back(r->label);
  return out;
}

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
  engine::ChildrenSearchCache<Recorder> active, all;
  ASSERT_EQ(Labels(active.Get(*t.root)), (std::vector<std::string>{"root", "a", "a1", "b"}));
  all.Get(*t.root, true);

  GetParam().apply(f.world, t);
  EXPECT_EQ(Labels(active.Get(*t.root)), Labels(t.root->GetComponentsInChildren<Recorder>())) << GetParam().change;
  EXPECT_EQ(Labels(all.Get(*t.root, true)), Labels(t.root->GetComponentsInChildren<Recorder>(true)))
      << GetParam().change;
  f.world.Frame(0.02f);  // what Destroy queued is freed now
  EXPECT_EQ(Labels(active.Get(*t.root)), Labels(t.root->GetComponentsInChildren<Recorder>())) << GetParam().change;
}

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
      std::string name = p.param.change;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST(ChildrenSearchCache, AnswersForTheObjectItWasLastAskedAbout) {
  WorldFixture f;
  GameObject* one = f.WithRecorder("one");
  GameObject* two = f.WithRecorder("two");
  engine::ChildrenSearchCache<Recorder> cache;
  EXPECT_EQ(Labels(cache.Get(*one)), std::vector<std::string>{"one"});
  EXPECT_EQ(Labels(cache.Get(*two)), std::vector<std::string>{"two"});
}

}  // namespace
