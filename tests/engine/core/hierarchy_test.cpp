/*
 * Builds small object trees in a fresh world and checks parenting, searches and world poses
 * against values worked out by hand. Most tests change a tree and read it back at once, with no
 * frame in between, because results kept from an earlier read must not survive the change. The
 * later tests aim at those kept results: they read some parts and not others before a move, then
 * compare positions, world stamps or the exact bits of the matrix. The order of reads and writes
 * is therefore part of each test, and an extra read can hide the case it is meant to reach.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "recorder.h"

namespace {
using coretest::WorldFixture;
using engine::GameObject;
using engine::Quat;
using engine::Vec3;

// The tolerance is absolute and per component, and it serves degrees as well as lengths. Angles
// are not wrapped, so 345 and -15 would count as different.
void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// With worldPositionStays the child keeps its place and its local values are recomputed; without
// it the local values stay and the child jumps.
struct ParentCase {
  bool worldPositionStays;
  Vec3 expectedWorld;
  Vec3 expectedLocal;
};

class SetParent : public ::testing::TestWithParam<ParentCase> {};

// Keeping the world place, the child is (-10, 0, 5) from the parent. Undoing the quarter turn
// gives (-5, 0, -10), and halving for the scale gives (-2.5, 0, -5). Keeping local (0, 0, 5)
// instead, the scale makes it 10 along the parent's forward, which is +x, so it lands at 10 + 10 =
// 20.
TEST_P(SetParent, KeepsWorldPoseOrLocalValues) {
  WorldFixture f;
  GameObject* parent = f.world.CreateObject("parent");
  parent->transform().SetPosition({10, 0, 0});
  parent->transform().SetEulerAngles({0, 90, 0});
  parent->transform().SetLocalScale({2, 2, 2});
  GameObject* child = f.world.CreateObject("child");
  child->transform().SetPosition({0, 0, 5});
  child->transform().SetParent(&parent->transform(), GetParam().worldPositionStays);
  ExpectNear(child->transform().position(), GetParam().expectedWorld);
  ExpectNear(child->transform().localPosition(), GetParam().expectedLocal);
  // A round trip through the turned and scaled parent shows that the two conversions are inverses
  // of each other.
  ExpectNear(child->transform().InverseTransformPoint(child->transform().TransformPoint({1, 2, 3})), {1, 2, 3});
}

// Parent at x=10 turned 90 degrees about y (its forward is +x) and scaled 2.
INSTANTIATE_TEST_SUITE_P(Modes, SetParent,
                         ::testing::Values(ParentCase{true, {0, 0, 5}, {-2.5f, 0, -5}},
                                           ParentCase{false, {20, 0, 0}, {0, 0, 5}}));

TEST(Hierarchy, SetParentKeepsWorldRotationAndScale) {
  WorldFixture f;
  GameObject* parent = f.world.CreateObject("parent");
  parent->transform().SetEulerAngles({0, 45, 0});
  parent->transform().SetLocalScale({2, 4, 1});
  GameObject* child = f.world.CreateObject("child");
  child->transform().SetEulerAngles({0, 30, 0});
  child->transform().SetParent(&parent->transform());
  ExpectNear(child->transform().eulerAngles(), {0, 30, 0});
  ExpectNear(child->transform().lossyScale(), {1, 1, 1});
  // The local yaw is 30 - 45 = -15 degrees, which is read back as 345.
  ExpectNear(child->transform().localEulerAngles(), {0, 345, 0});
}

TEST(Hierarchy, ChildrenAreOrderedAndCyclesRefused) {
  WorldFixture f;
  GameObject* a = f.world.CreateObject("a");
  GameObject* b = f.world.CreateObject("b", a);
  GameObject* c = f.world.CreateObject("c", a);
  ASSERT_EQ(a->transform().childCount(), 2u);
  EXPECT_EQ(a->transform().GetChild(0), &b->transform());
  EXPECT_EQ(a->transform().GetChild(1), &c->transform());
  // An index past the last child gives null rather than a failure.
  EXPECT_EQ(a->transform().GetChild(2), nullptr);
  // Moves c in front of b, so the order of children is no longer the order of creation.
  c->transform().SetSiblingIndex(0);
  EXPECT_EQ(a->transform().GetChild(0), &c->transform());
  a->transform().SetParent(&b->transform());  // b is a's child: refused
  EXPECT_EQ(a->transform().parent(), nullptr);
  b->transform().SetParent(nullptr);
  EXPECT_EQ(a->transform().childCount(), 1u);
  // The roots are now a and the freed b; c is still under a.
  EXPECT_EQ(f.world.roots().size(), 2u);
}

TEST(Hierarchy, FindByPathNameAndTagSkipsInactive) {
  WorldFixture f;
  GameObject* menu = f.world.CreateObject("Menu");
  GameObject* canvas = f.world.CreateObject("MenuCanvas", menu);
  GameObject* win = f.world.CreateObject("WinUI", canvas);
  GameObject* lose = f.world.CreateObject("LoseUI", canvas);
  lose->SetActive(false);
  win->SetTag("GATE");
  lose->SetTag("GATE");
  GameObject* other = f.world.CreateObject("WinUI");  // same name elsewhere, created later

  struct Case {
    const char* query;
    GameObject* expected;
  };
  // A path may begin at any depth, but a leading slash ties it to a root, so "/WinUI" skips the
  // nested one and finds the later root. Every level must be named, which is why "Menu/WinUI"
  // finds nothing. Inactive objects and the empty query give null.
  const Case cases[] = {
      {"Menu/MenuCanvas/WinUI", win}, {"/Menu/MenuCanvas/WinUI", win}, {"MenuCanvas/WinUI", win},
      {"WinUI", win},                 {"/WinUI", other},              {"Menu/MenuCanvas/LoseUI", nullptr},
      {"LoseUI", nullptr},            {"Menu/WinUI", nullptr},        {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(f.world.Find(c.query), c.expected) << c.query;

  EXPECT_EQ(f.world.FindWithTag("GATE"), win);
  EXPECT_EQ(f.world.FindGameObjectsWithTag("GATE"), std::vector<GameObject*>{win});
  // Transform::Find walks child names and sees inactive children.
  EXPECT_EQ(menu->transform().Find("MenuCanvas/LoseUI"), &lose->transform());
  EXPECT_EQ(menu->transform().Find("MenuCanvas/Nope"), nullptr);
  lose->SetActive(true);
  // Activating the object makes it searchable at once, and it takes its place in creation order
  // behind win.
  EXPECT_EQ(f.world.FindGameObjectsWithTag("GATE"), (std::vector<GameObject*>{win, lose}));
  // No frame runs before the next search, so the object must drop out of results from the call to
  // Destroy and not only when it is removed.
  f.world.Destroy(win);
  EXPECT_EQ(f.world.FindWithTag("GATE"), lose) << "an object being destroyed is not found";
}

TEST(Hierarchy, ComponentsInChildrenDepthFirstSelfIncluded) {
  WorldFixture f;
  GameObject* root = f.WithRecorder("root");
  GameObject* a = f.WithRecorder("a", root);
  f.WithRecorder("a1", a);
  GameObject* b = f.WithRecorder("b", root);
  // Switching b off also hides b1, which is added below it afterwards, so searches for active
  // components see three recorders and searches with true see five.
  b->SetActive(false);
  f.WithRecorder("b1", b);
  auto labels = [](const std::vector<coretest::Recorder*>& v) {
    std::vector<std::string> out;
    for (auto* r : v) out.push_back(r->label);
    return out;
  };
  EXPECT_EQ(labels(root->GetComponentsInChildren<coretest::Recorder>()), (std::vector<std::string>{"root", "a", "a1"}));
  EXPECT_EQ(labels(root->GetComponentsInChildren<coretest::Recorder>(true)),
            (std::vector<std::string>{"root", "a", "a1", "b", "b1"}));
  // The search upwards starts at the object itself, so b1 finds its own recorder before that of
  // its parent b. The true is needed because this branch is inactive.
  EXPECT_EQ(b->transform().GetChild(0)->gameObject().GetComponentInParent<coretest::Recorder>(true)->label, "b1");
  // Asking for the base class matches any component, so the search already ends at a1 itself.
  EXPECT_EQ(a->transform().GetChild(0)->gameObject().GetComponentInParent<engine::Component>()->gameObject().name(), "a1");
  EXPECT_EQ(f.world.FindObjectsOfType<coretest::Recorder>().size(), 3u);
  EXPECT_EQ(f.world.FindObjectsOfType<coretest::Recorder>(true).size(), 5u);
}

TEST(Hierarchy, DirectionsFollowTheRotation) {
  WorldFixture f;
  auto& t = f.world.CreateObject("t")->transform();
  t.SetEulerAngles({0, 90, 0});
  ExpectNear(t.forward(), {1, 0, 0});
  // A quarter turn about y takes +z to +x and +x to -z, while y stays as it is.
  ExpectNear(t.right(), {0, 0, -1});
  ExpectNear(t.up(), {0, 1, 0});
  t.LookAt({0, 0, -10});
  ExpectNear(t.forward(), {0, 0, -1});
  t.SetPosition({0, 0, 0});
  // With no rotation, local and world axes coincide, so the expected result is the same whichever
  // of them Translate moves along.
  t.SetRotation(Quat(1, 0, 0, 0));
  t.Translate({0, 0, 2});
  ExpectNear(t.position(), {0, 0, 2});
}

}  // namespace

namespace {
TEST(Hierarchy, ZeroRotationFromDataReadsAsIdentity) {
  coretest::WorldFixture f;
  auto& t = f.world.CreateObject("t")->transform();
  // A quaternion of length zero can't be normalised without dividing by zero, which would spread
  // NaN through the matrix. Read as no rotation, the point is just (0, 0, 1) + (1, 2, 3).
  t.SetRotation(engine::Quat(0, 0, 0, 0));
  t.SetPosition({1, 2, 3});
  const engine::Vec3 p = t.TransformPoint({0, 0, 1});
  EXPECT_FALSE(std::isnan(p.x));
  EXPECT_EQ(p, engine::Vec3(1, 2, 4));
}
}  // namespace

namespace {
// Searches by tag and by type and world poses are kept between calls: each change must show at once.
// Moving a root marks its parts only when one of them was cleaned since they were last marked:
// whichever part was read, re-parented or made in between, it follows the next move (and its world
// stamp, which readers use to skip comparing matrices, rises).
TEST(Hierarchy, PartsFollowAMovedRootWhateverWasReadOrAttachedBefore) {
  struct Case {
    const char* what;
    // Between two moves of the root: returns the part to check and its offset from the root.
    std::function<std::pair<GameObject*, Vec3>(WorldFixture&, GameObject* root, GameObject* child, GameObject* grandchild)>
        between;
  };
  const std::vector<Case> cases = {
      {"child read", [](WorldFixture&, GameObject*, GameObject* child, GameObject*) {
         // Only the child is read here. If the root still took its parts for marked after this,
         // the child would keep its old matrix on the next move.
         child->transform().localToWorld();
         return std::pair{child, Vec3(0, 0, 1)};
       }},
      {"grandchild read", [](WorldFixture&, GameObject*, GameObject*, GameObject* grandchild) {
         // Reads the rotation instead of the matrix, since this kind of read must not hide the
         // part from the next move either. The offset adds both levels, 1 + 2 = 3.
         grandchild->transform().rotation();
         return std::pair{grandchild, Vec3(0, 0, 3)};
       }},
      {"clean object attached", [](WorldFixture& f, GameObject* root, GameObject*, GameObject*) {
         GameObject* other = f.world.CreateObject("other");
         other->transform().SetPosition({0, 5, 0});
         // Reads it before and after attaching, so it comes in with an up-to-date matrix of its
         // own and then gets one made under the root.
         other->transform().localToWorld();
         other->transform().SetParent(&root->transform(), false);
         other->transform().localToWorld();
         return std::pair{other, Vec3(0, 5, 0)};
       }},
      {"part made under it", [](WorldFixture& f, GameObject* root, GameObject*, GameObject*) {
         GameObject* made = f.world.CreateObject("made", root);
         made->transform().SetLocalPosition({2, 0, 0});
         made->transform().localToWorld();
         return std::pair{made, Vec3(2, 0, 0)};
       }},
  };
  for (const Case& c : cases) {
    WorldFixture f;
    GameObject* root = f.world.CreateObject("root");
    GameObject* child = f.world.CreateObject("child", root);
    GameObject* grandchild = f.world.CreateObject("grandchild", child);
    child->transform().SetLocalPosition({0, 0, 1});
    grandchild->transform().SetLocalPosition({0, 0, 2});
    // Reading the deepest part first makes the first move in the loop find something to mark. The
    // second move then finds nothing cleaned since, the state each case starts from.
    grandchild->transform().localToWorld();
    for (float x : {1.0f, 2.0f}) {  // moves with nothing read in between
      root->transform().SetPosition({x, 0, 0});
      root->transform().localToWorld();
    }
    const auto [part, offset] = c.between(f, root, child, grandchild);
    // Its world stamp stands while nothing changes and rises with the root's move.
    const uint64_t stamp = part->transform().worldStamp();
    // Reading the stamp twice must not raise it, otherwise the change checked after the move would
    // prove nothing.
    EXPECT_EQ(part->transform().worldStamp(), stamp) << c.what;
    root->transform().SetPosition({7, 0, 0});
    EXPECT_NE(part->transform().worldStamp(), stamp) << c.what;
    // Column 3 of the matrix holds the translation. The root has no turn or scale, so the offset
    // simply adds: the grandchild ends at (7, 0, 3).
    ExpectNear(Vec3(part->transform().localToWorld()[3]), Vec3(7, 0, 0) + offset);
    ExpectNear(part->transform().position(), Vec3(7, 0, 0) + offset);
  }
}

TEST(Hierarchy, SearchesAndPosesFollowEveryChangeAtOnce) {
  WorldFixture f;
  GameObject* a = f.world.CreateObject("a");
  GameObject* b = f.world.CreateObject("b", a);
  GameObject* c = f.world.CreateObject("c");
  c->SetTag("Enemy");
  a->SetTag("Enemy");  // tagged later, still found first: creation order
  EXPECT_EQ(f.world.FindGameObjectsWithTag("Enemy"), (std::vector<GameObject*>{a, c}));
  a->SetTag("Untagged");
  EXPECT_EQ(f.world.FindWithTag("Enemy"), c);
  EXPECT_EQ(f.world.FindGameObjectsWithTag("Untagged"), (std::vector<GameObject*>{a, b}));

  // Searching before any recorder exists means an empty result may be kept, and the two additions
  // below must replace it.
  EXPECT_TRUE(f.world.FindObjectsOfType<coretest::Recorder>().empty());
  auto* rb = b->AddComponent<coretest::Recorder>();
  auto* rc = c->AddComponent<coretest::Recorder>();
  EXPECT_EQ(f.world.FindObjectsOfType<coretest::Recorder>(), (std::vector<coretest::Recorder*>{rb, rc}));
  // b is hidden through its parent, without a change to b itself, so only rc is left.
  a->SetActive(false);
  EXPECT_EQ(f.world.FindObjectOfType<coretest::Recorder>(), rc);
  EXPECT_EQ(f.world.FindObjectsOfType<coretest::Recorder>(true).size(), 2u);
  a->SetActive(true);
  f.world.Destroy(rc);
  EXPECT_EQ(f.world.FindObjectsOfType<coretest::Recorder>(), std::vector<coretest::Recorder*>{rb});
  f.world.Destroy(c);
  // The frame carries out the destruction of c. A kept tag list that still held it would hand out
  // a dead pointer.
  f.world.Frame(0.01f);
  EXPECT_EQ(f.world.FindWithTag("Enemy"), nullptr);

  a->transform().SetPosition({1.0f, 0.0f, 0.0f});
  b->transform().SetLocalPosition({0.0f, 0.0f, 2.0f});
  // Each step is read before the next change, so each change has to outdate a pose just computed.
  // From a at x = 1, b is 2 ahead in z; the scale makes that 4, and the quarter turn lays it along
  // x, giving 1 + 4 = 5.
  ExpectNear(b->transform().position(), {1.0f, 0.0f, 2.0f});
  a->transform().SetLocalScale(Vec3(2.0f));
  ExpectNear(b->transform().position(), {1.0f, 0.0f, 4.0f});
  a->transform().SetEulerAngles({0.0f, 90.0f, 0.0f});
  ExpectNear(b->transform().position(), {5.0f, 0.0f, 0.0f});
  ExpectNear(b->transform().forward(), {1.0f, 0.0f, 0.0f});
  // Keeping the local values drops the parent's turn, scale and position together, so b jumps to
  // its plain local pose.
  b->transform().SetParent(nullptr, false);
  ExpectNear(b->transform().position(), {0.0f, 0.0f, 2.0f});
  ExpectNear(b->transform().forward(), {0.0f, 0.0f, 1.0f});
}
}  // namespace

namespace {
// A root that only moved gets just its matrix's last column set: every matrix it reads must hold the
// bits of the whole product made from its pose now, zero signs included, whatever came before the
// move (a turn, a new scale, a parent, a coordinate crossing zero or not finite).
TEST(Hierarchy, AMovedRootsMatrixHasTheBitsOfTheWholeProduct) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Quat quarter = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));  // exact zeros, some negative
  const Quat half = glm::angleAxis(glm::radians(180.0f), Vec3(1, 0, 0));
  const Quat odd = glm::normalize(Quat(0.9f, 0.1f, -0.3f, 0.2f));
  struct Case {
    const char* what;
    Quat rotation;
    Vec3 scale;
    std::vector<Vec3> moves;  // read after each
    // Runs after earlier moves were read, so a matrix made from the old pose is already there when
    // the rotation, scale or parent changes.
    std::function<void(engine::Transform&)> between = nullptr;  // before the last move
  };
  // The whole product multiplies each coordinate by the zeros in the rotation's bottom row and
  // adds that to the first three columns. A negative coordinate can so change the sign of a zero
  // there, and an infinite one gives NaN. Setting only the last column is therefore right just
  // while those effects stay the same, which these moves are chosen to break.
  const std::vector<Case> cases = {
      {"unturned, same signs", Quat(1, 0, 0, 0), Vec3(1), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"quarter turn across zero", quarter, Vec3(1), {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {2, 2, 2}}},
      {"half turn to zeros of both signs", half, Vec3(1), {{-1, -2, -3}, {0, -2, -3}, {-0.0f, -0.0f, -0.0f}, {0, 0, 0}, {-5, 3, 0}}},
      {"negative and zero scale", quarter, Vec3(-2, 0, 3), {{1, -1, 1}, {2, -2, 2}, {-3, -3, -3}, {3, 3, 3}}},
      {"odd turn", odd, Vec3(0.5f, 2, 1), {{0.1f, -0.2f, 0.3f}, {0.4f, -0.5f, 0.6f}, {-0.4f, 0.5f, -0.6f}}},
      {"not finite and back", quarter, Vec3(1), {{1, 1, 1}, {inf, 1, 1}, {2, 2, 2}, {nan, 0, 0}, {3, 3, 3}, {4, 4, 4}}},
      {"infinite scale", quarter, Vec3(inf, 1, 1), {{1, 1, 1}, {2, 2, 2}}},
      {"turned in between", quarter, Vec3(1), {{1, 1, 1}, {2, 2, 2}},
       [&](engine::Transform& t) { t.SetRotation(odd); }},
      {"scaled in between", quarter, Vec3(1), {{1, 1, 1}, {2, 2, 2}},
       [](engine::Transform& t) { t.SetLocalScale(Vec3(1, -1, 2)); }},
      {"parented and freed in between", quarter, Vec3(1), {{1, 1, 1}, {2, 2, 2}},
       [](engine::Transform& t) {
         engine::GameObject* holder = t.gameObject().world().CreateObject("holder");
         holder->transform().SetPosition({5, 0, 0});
         holder->transform().SetRotation(glm::angleAxis(glm::radians(30.0f), Vec3(0, 0, 1)));
         t.SetParent(&holder->transform(), false);
         // Reading under the holder leaves a matrix that includes the holder's pose. Once freed,
         // the object must not keep its first three columns from that.
         t.localToWorld();
         t.SetParent(nullptr, false);
       }},
  };
  // Compares raw bits because == takes 0 and -0 for equal and NaN for unequal to itself. The 16
  // words match the 16 floats of the matrix.
  const auto bits = [](const engine::Mat4& m) {
    std::vector<uint32_t> out(16);
    std::memcpy(out.data(), &m, sizeof m);
    return out;
  };
  for (const Case& c : cases) {
    WorldFixture f;
    engine::Transform& t = f.world.CreateObject("t")->transform();
    t.SetLocalRotation(c.rotation);
    t.SetLocalScale(c.scale);
    for (size_t k = 0; k < c.moves.size(); ++k) {
      if (c.between && k + 1 == c.moves.size()) c.between(t);
      t.SetLocalPosition(c.moves[k]);
      // Taken before the matrix is read: the stamp must already count the move, and working out
      // the matrix must not raise it again, or a reader holding it would see a change that never
      // happened.
      const uint64_t stamp = t.worldStamp();
      // Scale applies first, then rotation, then translation. The factors are read back from the
      // transform, so they include whatever between changed.
      const engine::Mat4 whole = glm::translate(engine::Mat4(1.0f), t.localPosition()) *
                                 glm::mat4_cast(t.localRotation()) * glm::scale(engine::Mat4(1.0f), t.localScale());
      EXPECT_EQ(bits(t.localToWorld()), bits(whole)) << c.what << ", move " << k;
      EXPECT_EQ(t.worldStamp(), stamp) << c.what << ", move " << k;
    }
  }
}
}  // namespace
