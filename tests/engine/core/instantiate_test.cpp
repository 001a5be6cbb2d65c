/*
 * Clones object trees and checks what arrives in the copy. Each test builds a source carrying
 * Linker components, calls World::Instantiate with a pose, with a parent or with neither, then
 * reads the copy through its transforms and handles. Handles to something inside the tree must
 * lead to its counterpart in the copy, while handles to anything outside keep their target. Copied
 * fields must be in place before Awake runs.
 */
#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::Journal;
using coretest::WorldFixture;
using engine::GameObject;
using engine::Handle;

// Only the fields named in Describe reach a clone, so notReflected comes out at its initializer,
// 7, whatever the source held.
class Linker : public engine::Component {
 public:
  ENGINE_COMPONENT(Linker)
  static void Describe(engine::TypeBuilder<Linker>& t) {
    t.Field("speed", &Linker::speed);
    t.Field("child", &Linker::child);
    t.Field("outside", &Linker::outside);
    t.Field("peer", &Linker::peer);
    t.Field("many", &Linker::many);
    t.Field("prefab", &Linker::prefab);
  }
  float speed = 1.0f;
  Handle<GameObject> child;    // inside the tree
  Handle<GameObject> outside;  // outside the tree
  Handle<Linker> peer;         // a component inside the tree
  std::vector<Handle<GameObject>> many;
  engine::AssetRef prefab;
  int notReflected = 7;        // working state is not copied
  // Awake overwrites this, so -1 means that Awake has not run yet.
  float speedAtAwake = -1.0f;
  void Awake() override { speedAtAwake = speed; }
};

TEST(Instantiate, CopiesTreeAndRemapsInternalReferences) {
  WorldFixture f;
  GameObject* outside = f.world.CreateObject("outside");
  GameObject* root = f.world.CreatePrefab("Enemy");
  GameObject* arm = f.world.CreateObject("arm", root);
  arm->SetTag("obstacle");
  arm->transform().SetLocalPosition({1, 2, 3});
  GameObject* hidden = f.world.CreateObject("hidden", root);
  hidden->SetActive(false);
  Linker* a = root->AddComponent<Linker>();
  Linker* b = arm->AddComponent<Linker>();
  a->speed = 9.0f;
  a->child = Handle<GameObject>::From(arm);
  a->outside = Handle<GameObject>::From(outside);
  a->peer = Handle<Linker>::From(b);
  // One element to remap, one to keep and one empty handle, which must hold its place so the
  // indexes still match.
  a->many = {Handle<GameObject>::From(hidden), Handle<GameObject>::From(outside), {}};
  a->prefab.path = "LevelData/Level4";
  a->notReflected = 99;
  EXPECT_EQ(a->speedAtAwake, -1.0f) << "prefab components never wake";

  // The pose replaces the root's own; arm, at local (1, 2, 3), therefore ends at (11, 2, 3).
  GameObject* copy = f.world.Instantiate(*root, {10, 0, 0}, engine::Quat(1, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->isPrefab());
  EXPECT_EQ(copy->name(), "Enemy(Clone)");
  EXPECT_EQ(copy->transform().position(), engine::Vec3(10, 0, 0));
  // Asserted, not just expected, because the next lines index both children.
  ASSERT_EQ(copy->transform().childCount(), 2u);
  GameObject* armCopy = &copy->transform().GetChild(0)->gameObject();
  GameObject* hiddenCopy = &copy->transform().GetChild(1)->gameObject();
  EXPECT_EQ(armCopy->name(), "arm");
  EXPECT_EQ(armCopy->tag(), "obstacle");
  EXPECT_EQ(armCopy->transform().position(), engine::Vec3(11, 2, 3));
  EXPECT_FALSE(hiddenCopy->activeSelf());

  Linker* ca = copy->GetComponent<Linker>();
  ASSERT_NE(ca, nullptr);
  EXPECT_EQ(ca->speed, 9.0f);
  EXPECT_EQ(ca->speedAtAwake, 9.0f) << "Awake sees the copied fields";
  EXPECT_EQ(ca->child.Get(), armCopy);
  EXPECT_EQ(ca->outside.Get(), outside);
  EXPECT_EQ(ca->peer.Get(), armCopy->GetComponent<Linker>());
  ASSERT_EQ(ca->many.size(), 3u);
  EXPECT_EQ(ca->many[0].Get(), hiddenCopy);
  EXPECT_EQ(ca->many[1].Get(), outside);
  EXPECT_FALSE(ca->many[2]);
  EXPECT_EQ(ca->prefab.path, "LevelData/Level4");
  EXPECT_EQ(ca->notReflected, 7);
  EXPECT_EQ(f.world.Find("Enemy"), nullptr) << "prefabs are not found";
  EXPECT_EQ(f.world.Find("Enemy(Clone)/arm"), armCopy);
}

TEST(Instantiate, CopyOfASceneObjectUnderAParentKeepsLocalPose) {
  WorldFixture f;
  GameObject* src = f.world.CreateObject("src");
  src->AddComponent<Linker>()->speed = 3.0f;
  src->transform().SetLocalPosition({0, 1, 0});
  GameObject* holder = f.world.CreateObject("holder");
  holder->transform().SetLocalPosition({5, 0, 0});
  // The local (0, 1, 0) is kept, not the world position, so under holder at (5, 0, 0) the copy
  // stands at (5, 1, 0).
  GameObject* copy = f.world.Instantiate(*src, &holder->transform());
  EXPECT_EQ(copy->transform().parent(), &holder->transform());
  EXPECT_EQ(copy->transform().position(), engine::Vec3(5, 1, 0));
  EXPECT_EQ(copy->GetComponent<Linker>()->speed, 3.0f);
  EXPECT_EQ(f.world.objectCount(), 3u);
}

TEST(Instantiate, SelfReferenceOfTheRootPointsAtTheCopy) {
  WorldFixture f;
  GameObject* src = f.world.CreateObject("src");
  Linker* l = src->AddComponent<Linker>();
  // The root and its own components need remapping like any child; otherwise the copy would still
  // point at the source.
  l->child = Handle<GameObject>::From(src);
  l->peer = Handle<Linker>::From(l);
  GameObject* copy = f.world.Instantiate(*src);
  Linker* cl = copy->GetComponent<Linker>();
  EXPECT_EQ(cl->child.Get(), copy);
  EXPECT_EQ(cl->peer.Get(), cl);
}

}  // namespace
