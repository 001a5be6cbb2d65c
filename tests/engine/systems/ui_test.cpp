/*
 * Checks UI layout, canvas scaling, hit testing and button clicks against positions and counts
 * worked out by hand. The fixture gives each test a fresh world with one root canvas, a
 * hand-driven input source and an in-memory log; Element then adds rectangles under a parent.
 * Rectangles, scale factors and point queries are read straight after a change, while transforms,
 * finger state and taps are read after world.Frame has run. The screen size is set through a
 * static call and not by the fixture, so tests that depend on pixels set it before they measure.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/facilities.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace {

using engine::Vec2;

// Counts the calls that arrive through a button binding. Describe registers Ping under the name
// "Ping", which is what lets the string "Receiver.Ping" in onClick reach it.
class Receiver : public engine::Component {
 public:
  ENGINE_COMPONENT(Receiver)
  static void Describe(engine::TypeBuilder<Receiver>& t) { t.Operation("Ping", &Receiver::Ping); }
  void Ping() { ++pings; }
  int pings = 0;
};

// Records where its object was in its first Update.
class PositionProbe : public engine::Component {
 public:
  ENGINE_COMPONENT(PositionProbe)
  void Update() override {
    // The flag keeps the first position from being overwritten by later frames, so the test can
    // tell whether layout had already placed the object when its first Update ran.
    if (!seen) firstSeen = transform().position();
    seen = true;
  }
  bool seen = false;
  engine::Vec3 firstSeen{0.0f};
};

class UiTest : public ::testing::Test {
 protected:
  // Runs before each test. Receiver has to be registered in this world's registry as well, since
  // it is not one of the engine's own components. The existing sinks are cleared so that log lines
  // go to the memory sink, where a test can count them.
  void SetUp() override {
    engine::RegisterSystemsComponents(world.registry());
    world.registry().Register<Receiver>();
    world.log().ClearSinks();
    world.log().AddSink(log);
    canvasObj = world.CreateObject("Canvas");
    canvas = canvasObj->AddComponent<engine::Canvas>();
    input = std::make_shared<engine::ManualInputSource>();
    world.system<engine::InputSystem>().AddSource(input);
  }
  // Builds a rectangle from its anchors. sizeDelta is added to the span between the anchors: with
  // equal anchors it is the size itself, while with anchors (0,0) and (1,1) a value of -40 makes
  // the element 40 units smaller than its parent. Positions and sizes are in canvas units, not
  // pixels.
  engine::RectTransform* Element(const std::string& name, engine::GameObject* parent, Vec2 aMin, Vec2 aMax,
                                 Vec2 pivot, Vec2 pos, Vec2 size) {
    engine::GameObject* g = world.CreateObject(name, parent);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->pivot = pivot;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return rt;
  }

  engine::World world;
  std::shared_ptr<engine::MemorySink> log = std::make_shared<engine::MemorySink>();
  std::shared_ptr<engine::ManualInputSource> input;
  // Plain pointers to objects made by the world; tests remove objects through world.Destroy and
  // never delete them.
  engine::GameObject* canvasObj = nullptr;
  engine::Canvas* canvas = nullptr;
};

// Compares in pixels with a tolerance of a thousandth, since scaling and anchoring are float
// arithmetic. The label tells which case of a table failed.
void ExpectRect(const engine::ScreenRect& r, Vec2 min, Vec2 max, const std::string& what) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f) << what;
  EXPECT_NEAR(r.min.y, min.y, 1e-3f) << what;
  EXPECT_NEAR(r.max.x, max.x, 1e-3f) << what;
  EXPECT_NEAR(r.max.y, max.y, 1e-3f) << what;
}

TEST_F(UiTest, AnchoredRectanglesAtTwoScreenSizes) {
  // Reference 1080x1920, following the width: the 540x1200 screen has scale 0.5 and is 2400 units tall.
  struct Case {
    const char* name;
    Vec2 aMin, aMax, pivot, pos, size;
    Vec2 min1080, max1080, min540, max540;
  };
  // Expected corners are in pixels. Take "top-right" at 540x1200: the anchor is (540, 1200), the
  // offset -10 becomes -5 at scale 0.5, so the maximum is (535, 1195); the size 100x50 becomes
  // 50x25, which puts the minimum at (485, 1170).
  const Case cases[] = {
      {"centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100},
       {490, 910}, {590, 1010}, {245, 575}, {295, 625}},
      {"bottom-left", {0, 0}, {0, 0}, {0, 0}, {20, 30}, {200, 100},
       {20, 30}, {220, 130}, {10, 15}, {110, 65}},
      {"top-right", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50},
       {970, 1860}, {1070, 1910}, {485, 1170}, {535, 1195}},
      {"stretch with margins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -40},
       {20, 20}, {1060, 1900}, {10, 10}, {530, 1190}},
      {"bottom bar", {0, 0}, {1, 0}, {.5f, 0}, {0, 50}, {0, 120},
       {0, 50}, {1080, 170}, {0, 25}, {540, 85}},
  };
  // Filled in the order of the cases, so the loops below can pair rts[i] with cases[i].
  std::vector<engine::RectTransform*> rts;
  for (const Case& c : cases) rts.push_back(Element(c.name, canvasObj, c.aMin, c.aMax, c.pivot, c.pos, c.size));
  // A child anchored at its parent's bottom-right corner, and an element scaled 2x around its pivot.
  auto* parent = Element("parent", canvasObj, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 400});
  // At 1080x1920 the parent spans (340, 760) to (740, 1160), so its bottom-right corner is (740,
  // 760). The child's centre sits there and it reaches 50 pixels each way, giving (690, 710) to
  // (790, 810).
  auto* child = Element("child", &parent->gameObject(), {1, 0}, {1, 0}, {.5f, .5f}, {0, 0}, {100, 100});
  auto* scaled = Element("scaled", canvasObj, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100});
  // The scale acts around the centre pivot (540, 960): 100 units become 200 pixels, from 440 to
  // 640 across.
  scaled->transform().SetLocalScale({2, 2, 1});

  engine::Screen::SetSize(1080, 1920);
  for (size_t i = 0; i < rts.size(); ++i)
    ExpectRect(rts[i]->screenRect(), cases[i].min1080, cases[i].max1080, cases[i].name);
  ExpectRect(child->screenRect(), {690, 710}, {790, 810}, "child");
  ExpectRect(scaled->screenRect(), {440, 860}, {640, 1060}, "scaled");

  // The same elements are measured again with no frame in between, so screenRect must take the new
  // screen size into account by itself.
  engine::Screen::SetSize(540, 1200);
  for (size_t i = 0; i < rts.size(); ++i)
    ExpectRect(rts[i]->screenRect(), cases[i].min540, cases[i].max540, cases[i].name);
  ExpectRect(child->screenRect(), {345, 475}, {395, 525}, "child");
}

// Match 0 follows the width, 540/1080 = 0.5, and match 1 the height, 1200/1920 = 0.625. Halfway
// the blend is geometric, the square root of 0.5 * 0.625 = 0.559017; a plain average would give
// 0.5625 and fail.
TEST_F(UiTest, ScaleFactorFollowsWidthHeightOrBoth) {
  engine::Screen::SetSize(540, 1200);
  struct Case {
    float match, scale;
  };
  for (const Case c : {Case{0.0f, 0.5f}, Case{1.0f, 0.625f}, Case{0.5f, 0.5590170f}}) {
    canvas->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f) << c.match;
  }
}

// The canvas keeps its last scale: after each change it must give what a canvas asked for the
// first time gives.
TEST_F(UiTest, KeptScaleFactorFollowsEveryInput) {
  struct Change {
    const char* what;
    std::function<void(engine::Canvas&)> apply;
  };
  // The changes add up: each is applied on top of those before it, so reordering them changes what
  // is tested. The match stays at 3 from "match past one" onwards, also after the reference and
  // the screen are back at their first values.
  const Change changes[] = {
      {"screen resized", [](engine::Canvas&) { engine::Screen::SetSize(540, 1200); }},
      {"screen turned", [](engine::Canvas&) { engine::Screen::SetSize(1200, 540); }},
      {"reference width", [](engine::Canvas& c) { c.referenceResolution.x = 720.0f; }},
      {"reference height", [](engine::Canvas& c) { c.referenceResolution.y = 1280.0f; }},
      {"match moved", [](engine::Canvas& c) { c.matchWidthOrHeight = 0.75f; }},
      {"match past one", [](engine::Canvas& c) { c.matchWidthOrHeight = 3.0f; }},
      {"reference zero", [](engine::Canvas& c) { c.referenceResolution = {0.0f, 1920.0f}; }},
      {"reference back", [](engine::Canvas& c) { c.referenceResolution = {1080.0f, 1920.0f}; }},
      {"screen back", [](engine::Canvas&) { engine::Screen::SetSize(1080, 1920); }},
  };
  engine::Screen::SetSize(1080, 1920);
  for (const Change& c : changes) {
    canvas->scaleFactor();  // kept for the inputs before the change
    c.apply(*canvas);
    // A new canvas has no earlier scale to fall back on, so it serves as the expected value. Its
    // inputs are copied by hand; if the scale comes to depend on another field, that field must be
    // copied here too.
    engine::GameObject* other = world.CreateObject(std::string("fresh ") + c.what);
    auto* fresh = other->AddComponent<engine::Canvas>();
    fresh->referenceResolution = canvas->referenceResolution;
    fresh->matchWidthOrHeight = canvas->matchWidthOrHeight;
    // Compared exactly, as both canvases should do the same arithmetic on the same inputs. NaN is
    // unequal to itself, so the reference with zero width must not lead to one.
    EXPECT_EQ(canvas->scaleFactor(), fresh->scaleFactor()) << c.what;
  }
}

TEST_F(UiTest, PointerOverControl) {
  engine::Screen::SetSize(1080, 1920);
  // Anchors and pivot at the bottom left, on a screen with scale 1, make min and size plain pixel
  // values, so the points below can be checked by eye.
  auto at = [&](const char* name, Vec2 min, Vec2 size) {
    return &Element(name, canvasObj, {0, 0}, {0, 0}, {0, 0}, min, size)->gameObject();
  };
  at("button", {0, 0}, {200, 100})->AddComponent<engine::Button>();
  at("image", {300, 0}, {100, 100})->AddComponent<engine::Image>();
  at("decor", {500, 0}, {100, 100})->AddComponent<engine::Image>()->raycastTarget = false;
  engine::GameObject* hidden = at("hidden", {700, 0}, {100, 100});
  hidden->AddComponent<engine::Button>();
  hidden->SetActive(false);
  at("disabled", {900, 0}, {100, 100})->AddComponent<engine::Image>()->SetEnabled(false);
  // The button inside the group is stretched over the whole of it, from (0, 500) to (500, 1000). A
  // tap at (100, 700) would hit that button if the group did not let rays through.
  engine::GameObject* group = at("group", {0, 500}, {500, 500});
  group->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
  Element("inGroup", group, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0})->gameObject().AddComponent<engine::Button>();
  at("plain", {0, 1500}, {100, 100});  // a rectangle with nothing clickable

  struct Case {
    Vec2 p;
    bool over;
  };
  // The points follow the order of the elements above. Each lies inside its element, except (250,
  // 50), which falls in the gap between the button ending at 200 and the image starting at 300.
  const Case cases[] = {{{100, 50}, true},  {{250, 50}, false}, {{350, 50}, true},  {{550, 50}, false},
                        {{750, 50}, false}, {{950, 50}, false}, {{100, 700}, false}, {{50, 1550}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(engine::EventSystem::IsScreenPointOverControl(c.p), c.over) << c.p.x << "," << c.p.y;

  // The point (100, 50) is over the button and counted a moment ago, so the canvas being disabled
  // is what makes the answer false.
  canvas->SetEnabled(false);
  EXPECT_FALSE(engine::EventSystem::IsScreenPointOverControl({100, 50}));
  canvas->SetEnabled(true);

  // By finger: only a finger that is down counts.
  EXPECT_FALSE(engine::EventSystem::IsPointerOverGameObject(0));
  // Finger 0 lands on the image and finger 1 on the element with raycastTarget off. The frame that
  // follows lets the input system take in both before they are asked about.
  input->Down({350, 50}, 0);
  input->Down({550, 50}, 1);
  world.Frame(0.02f);
  EXPECT_TRUE(engine::EventSystem::IsPointerOverGameObject(0));
  EXPECT_FALSE(engine::EventSystem::IsPointerOverGameObject(1));
}

TEST_F(UiTest, ButtonBindingsCallOperationsAndReportBadOnesOnce) {
  engine::GameObject* target = world.CreateObject("Target");
  auto* receiver = target->AddComponent<Receiver>();
  engine::GameObject* inner = world.CreateObject("Inner", target);
  auto* innerReceiver = inner->AddComponent<Receiver>();
  target->SetActive(false);  // bindings reach hidden objects too
  auto* rt = Element("Btn", canvasObj, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
  auto* own = rt->gameObject().AddComponent<Receiver>();
  auto* button = rt->gameObject().AddComponent<engine::Button>();
  // Three bindings resolve: one by path, one through a nested path, and one without a path, which
  // is looked up on the button's own object. The other four each fail at a different step: object,
  // component, operation and format.
  button->onClick = {"Target/Receiver.Ping", "Target/Inner/Receiver.Ping", "Receiver.Ping",
                     "Missing/Receiver.Ping", "Target/Nope.Ping", "Target/Receiver.Nope", "garbage"};
  // Two clicks tell the two rules apart: a working binding runs on each click and reaches 2, while
  // a broken one is logged once however often it is clicked.
  button->Click();
  button->Click();
  EXPECT_EQ(receiver->pings, 2);
  EXPECT_EQ(innerReceiver->pings, 2);
  EXPECT_EQ(own->pings, 2);
  const char* lines[] = {
      "Btn: Button: onClick \"Missing/Receiver.Ping\": no object \"Missing\"",
      "Btn: Button: onClick \"Target/Nope.Ping\": no component Nope on \"Target\"",
      "Btn: Button: onClick \"Target/Receiver.Nope\": Receiver has no operation Nope",
      "Btn: Button: onClick \"garbage\": expected \"path/Component.Operation\"",
  };
  for (const char* l : lines) EXPECT_EQ(log->Count(l), 1u) << l;
  // Click called directly must also respect interactable, so the count stays at 2.
  button->interactable = false;
  button->Click();
  EXPECT_EQ(own->pings, 2);
}

TEST_F(UiTest, TapClicksOnlyWhenReleasedOverTheSameButton) {
  engine::Screen::SetSize(1080, 1920);
  auto* rt = Element("Btn", canvasObj, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
  auto* own = rt->gameObject().AddComponent<Receiver>();
  rt->gameObject().AddComponent<engine::Button>()->onClick = {"Receiver.Ping"};
  struct Case {
    Vec2 down, up;
    int pings;
  };
  // The button covers 0 to 100 on both axes. Sliding from (50, 50) to (60, 40) stays inside and
  // still clicks; leaving it before release, or entering it after pressing elsewhere, does not.
  const Case cases[] = {{{50, 50}, {60, 40}, 1}, {{50, 50}, {500, 500}, 0}, {{500, 500}, {50, 50}, 0}};
  for (const Case& c : cases) {
    own->pings = 0;
    input->Down(c.down);
    world.Frame(0.02f);
    input->Move(c.up);
    world.Frame(0.02f);
    input->Up(c.up);
    world.Frame(0.02f);
    // One more frame after the release shows that the click is neither late nor repeated, and
    // leaves the finger up before the next case starts.
    world.Frame(0.02f);
    EXPECT_EQ(own->pings, c.pings) << c.down.x << " -> " << c.up.x;
  }
}

TEST_F(UiTest, MovingTheTransformInPixelsMovesTheAnchoredPosition) {
  engine::Screen::SetSize(540, 1200);  // 0.5 pixels per canvas unit
  auto* rt = Element("Label", canvasObj, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, 20}, {100, 100});
  auto* probe = rt->gameObject().AddComponent<PositionProbe>();
  world.Frame(0.02f);
  // Already in place for the first Update.
  EXPECT_NEAR(probe->firstSeen.x, 270 + 5, 1e-3f);
  EXPECT_NEAR(rt->transform().position().x, 270 + 5, 1e-3f);
  EXPECT_NEAR(rt->transform().position().y, 600 + 10, 1e-3f);
  engine::Vec3 p = rt->transform().position();
  // A move in pixels is turned back into canvas units by dividing by the scale 0.5: (50, -25)
  // becomes (100, -50), so the anchored position goes from (10, 20) to (110, -30).
  rt->transform().SetPosition(p + engine::Vec3(50, -25, 0));
  world.Frame(0.02f);
  EXPECT_NEAR(rt->anchoredPosition.x, 110, 1e-3f);
  EXPECT_NEAR(rt->anchoredPosition.y, -30, 1e-3f);
  // An untouched element keeps its anchored position frame after frame.
  world.RunFrames(5, 0.02f);
  // Converting between pixels and units again in each frame must not make the value drift.
  EXPECT_NEAR(rt->anchoredPosition.x, 110, 1e-3f);
}

// Layout keeps what it found about the hierarchy between frames; a move to another parent, a
// canvas added above, or a root canvas re-sorted must still show in the next frame.
TEST_F(UiTest, LayoutFollowsChangesOfTheHierarchy) {
  engine::Screen::SetSize(1080, 1920);  // one pixel per canvas unit
  auto* left = Element("Left", canvasObj, {0, 0}, {0, 0}, {.5f, .5f}, {100, 100}, {50, 50});
  auto* right = Element("Right", canvasObj, {1, 1}, {1, 1}, {.5f, .5f}, {-100, -100}, {50, 50});
  auto* child = Element("Child", &left->gameObject(), {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, 0}, {10, 10});
  world.Frame(0.02f);
  EXPECT_NEAR(child->transform().position().x, 110, 1e-3f);

  // The child keeps its anchored offset (10, 0) and applies it to the new parent, whose centre is
  // at (980, 1820), so it is expected at x 990.
  child->transform().SetParent(&right->transform(), false);
  world.Frame(0.02f);
  EXPECT_NEAR(child->transform().position().x, 1080 - 100 + 10, 1e-3f);
  EXPECT_NEAR(child->transform().position().y, 1920 - 100, 1e-3f);

  right->anchoredPosition = {-200, -100};  // the parent moves: the child follows in the same frame
  world.Frame(0.02f);
  EXPECT_NEAR(child->transform().position().x, 1080 - 200 + 10, 1e-3f);

  // A canvas of its own on the parent: the child is laid out in that canvas' space from now on.
  auto* inner = right->gameObject().AddComponent<engine::Canvas>();
  // The child is now anchored to the centre of the inner canvas, which covers the screen: 540 plus
  // 10 units at two pixels each is 560. The anchored position of Right no longer counts for it.
  inner->referenceResolution = {540, 960};  // two pixels per unit
  world.Frame(0.02f);
  EXPECT_NEAR(child->transform().position().x, 540 + 20, 1e-3f);
  EXPECT_NEAR(child->transform().position().y, 960, 1e-3f);

  // A second root canvas, disabled and enabled again, changes nothing for the first one's elements.
  engine::GameObject* otherRoot = world.CreateObject("Other");
  auto* other = otherRoot->AddComponent<engine::Canvas>();
  auto* lone = Element("Lone", otherRoot, {0, 0}, {0, 0}, {.5f, .5f}, {30, 40}, {10, 10});
  // Puts the new root before the first one in sorting order, so anything kept per root canvas has
  // to cope with the order changing.
  other->sortingOrder = -1;
  world.Frame(0.02f);
  EXPECT_NEAR(lone->transform().position().x, 30, 1e-3f);
  // Changed just before the canvas is disabled, so the new value must wait: the transform stays at
  // 30 and moves to 60 in the first frame after enabling.
  lone->anchoredPosition = {60, 40};
  other->SetEnabled(false);
  world.Frame(0.02f);
  EXPECT_NEAR(lone->transform().position().x, 30, 1e-3f);  // a disabled canvas is not laid out
  other->SetEnabled(true);
  world.Frame(0.02f);
  EXPECT_NEAR(lone->transform().position().x, 60, 1e-3f);
  EXPECT_NEAR(left->transform().position().x, 100, 1e-3f);
}

// A rect that has stood still for frames is not laid out again until something it reads
// changes; each such change must still move it in the next frame.
TEST_F(UiTest, AStillRectMovesWhenWhatItReadsChanges) {
  struct Case {
    const char* change;
    std::function<void(engine::RectTransform&, engine::Canvas&)> apply;
    Vec2 expected;  // pixels
  };
  // Each case starts at pixel (550, 960). Halving the screen also halves the scale, so x is 270 +
  // 5; halving the reference doubles the scale, so x is 540 + 20. Moving the transform adds 30
  // pixels to 550, giving 580.
  const std::vector<Case> cases = {
      {"its anchored position", [](engine::RectTransform& rt, engine::Canvas&) { rt.anchoredPosition = {20, 0}; },
       {540 + 20, 960}},
      {"its anchors", [](engine::RectTransform& rt, engine::Canvas&) { rt.anchorMin = rt.anchorMax = {0, 0}; },
       {10, 0}},
      {"the screen size", [](engine::RectTransform&, engine::Canvas&) { engine::Screen::SetSize(540, 960); },
       {270 + 5, 480}},
      {"the canvas scale", [](engine::RectTransform&, engine::Canvas& c) { c.referenceResolution = {540, 960}; },
       {540 + 20, 960}},
      {"its transform", [](engine::RectTransform& rt, engine::Canvas&) {
         rt.transform().SetPosition(rt.transform().position() + engine::Vec3(30, 0, 0));
       }, {540 + 40, 960}},
  };
  for (const Case& c : cases) {
    // Earlier cases change the screen and the reference resolution, so both are put back before
    // the next element is made.
    engine::Screen::SetSize(1080, 1920);
    canvas->referenceResolution = {1080.0f, 1920.0f};
    auto* rt = Element(c.change, canvasObj, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, 0}, {10, 10});
    // Several unchanged frames let the element come to rest. The assertion below stops the test if
    // it is not at its starting place, as the later checks would mean nothing then.
    world.RunFrames(4, 0.02f);
    ASSERT_NEAR(rt->transform().position().x, 540 + 10, 1e-3f) << c.change;
    c.apply(*rt, *canvas);
    world.Frame(0.02f);
    EXPECT_NEAR(rt->transform().position().x, c.expected.x, 1e-3f) << c.change;
    EXPECT_NEAR(rt->transform().position().y, c.expected.y, 1e-3f) << c.change;
    world.Destroy(&rt->gameObject());
  }
}

TEST_F(UiTest, OnlyAButtonAPersonCanSeeTakesATouch) {
  engine::Screen::SetSize(1080, 1920);
  // Under each button a plain receiving button: a tap on an unseen control falls through to it.
  struct Case {
    const char* name;
    void (*hide)(engine::GameObject& button, engine::Image& plate, engine::Text& label);
    bool takes;
  };
  // "shown" is the baseline in which nothing is hidden. The two plate cases show that a button
  // counts as visible while any of its graphics does: a clear plate with a readable label still
  // takes the tap, and both must be transparent for it to be passed over.
  const Case cases[] = {
      {"shown", [](engine::GameObject&, engine::Image&, engine::Text&) {}, true},
      {"inactive", [](engine::GameObject& b, engine::Image&, engine::Text&) { b.SetActive(false); }, false},
      {"zero scale", [](engine::GameObject& b, engine::Image&, engine::Text&) { b.transform().SetLocalScale(engine::Vec3(0.0f)); }, false},
      {"flat x scale", [](engine::GameObject& b, engine::Image&, engine::Text&) { b.transform().SetLocalScale({0.0f, 1.0f, 1.0f}); }, false},
      {"transparent group",
       [](engine::GameObject& b, engine::Image&, engine::Text&) { b.AddComponent<engine::CanvasGroup>()->alpha = 0.0f; }, false},
      {"faded group kept", [](engine::GameObject& b, engine::Image&, engine::Text&) { b.AddComponent<engine::CanvasGroup>()->alpha = 0.3f; }, true},
      {"transparent plate and label",
       [](engine::GameObject&, engine::Image& i, engine::Text& t) { i.color.a = 0.0f; t.color.a = 0.0f; }, false},
      {"clear plate, label shows", [](engine::GameObject&, engine::Image& i, engine::Text&) { i.color.a = 0.0f; }, true},
      {"slid off screen",
       [](engine::GameObject& b, engine::Image&, engine::Text&) { b.GetComponent<engine::RectTransform>()->anchoredPosition.x = 5000.0f; }, false},
  };
  for (const Case& c : cases) {
    auto* under = Element("Under", canvasObj, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {400, 400});
    auto* underPings = under->gameObject().AddComponent<Receiver>();
    under->gameObject().AddComponent<engine::Button>()->onClick = {"Receiver.Ping"};
    // Spans (100, 100) to (300, 200) and is created after Under, so it lies on top at the tap
    // point (200, 150), which is inside both.
    auto* rt = Element("Btn", canvasObj, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100});
    engine::GameObject& b = rt->gameObject();
    auto* plate = b.AddComponent<engine::Image>();
    plate->color = engine::Color{1, 1, 1, 1};
    auto* pings = b.AddComponent<Receiver>();
    b.AddComponent<engine::Button>()->onClick = {"Receiver.Ping"};
    auto* label = Element("Label", &b, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0})->gameObject().AddComponent<engine::Text>();
    label->text = "CLAIM";
    label->color = engine::Color{0, 0, 0, 1};
    // Applied once the button is complete and with no frame before the next two checks, so
    // IsVisible and ControlAt must see the change at once.
    c.hide(b, *plate, *label);
    EXPECT_EQ(engine::EventSystem::IsVisible(b), c.takes) << c.name;
    EXPECT_EQ(engine::EventSystem::ControlAt({200, 150}) == &b, c.takes) << c.name;
    input->Down({200, 150});
    world.Frame(0.02f);
    input->Up({200, 150});
    world.Frame(0.02f);
    // The two counts together show that the tap lands exactly once: on the button when it can be
    // seen, otherwise on the one beneath it.
    EXPECT_EQ(pings->pings, c.takes ? 1 : 0) << c.name;
    EXPECT_EQ(underPings->pings, c.takes ? 0 : 1) << c.name;
    world.Destroy(&b);
    world.Destroy(&under->gameObject());
    // Destroyed objects are freed at the end of a frame, so one is run here to clear both buttons
    // away before the next case builds its own in the same place.
    world.Frame(0.02f);
  }
}

}  // namespace
