// Direct tweens (a field through a pointer, the transform and screen helpers) against the generic
// getter/setter path: the same values in the same order, and no write once the holder is gone.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/ui_tween.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::TweenHandle;
using engine::Vec3;

class DirectHolder : public engine::Component {
 public:
  ENGINE_COMPONENT(DirectHolder)
  float value = 0.0f;
};

// One tween of a sequence, all on the same float.
struct TweenDef {
  bool direct;
  float to;
  float duration;
  Ease ease = Ease::OutQuad;
  int loops = 1;
  LoopType type = LoopType::Restart;
  float delay = 0.0f;
  bool unscaled = false;
  bool onUpdate = false;
};

struct Trace {
  std::vector<float> values;  // after every frame
  int updates = 0;
  int completed = 0;
  friend bool operator==(const Trace&, const Trace&) = default;
};

// Plays the sequence for `frames` frames of 1/60 s (time scaled by 0.5 half way through).
Trace Play(const std::vector<TweenDef>& tweens, bool allGeneric, bool guarded, int frames) {
  Trace trace;  // outlives the world whose callbacks count into it
  engine::World world;
  DirectHolder* holder = world.CreateObject("holder")->AddComponent<DirectHolder>();
  for (const TweenDef& s : tweens) {
    const engine::TweenTarget owner = guarded ? engine::TweenTarget(holder) : engine::TweenTarget{};
    TweenHandle h = (s.direct && !allGeneric)
                        ? engine::ToField(&holder->value, s.to, s.duration, owner)
                        : engine::To<float>([holder] { return holder->value; },
                                            [holder](float v) { holder->value = v; }, s.to, s.duration)
                              .SetTarget(owner);
    h.SetEase(s.ease).SetLoops(s.loops, s.type).SetDelay(s.delay).SetUpdate(s.unscaled).OnComplete([&trace] {
      ++trace.completed;
    });
    if (s.onUpdate) h.OnUpdate([&trace] { ++trace.updates; });
  }
  for (int i = 0; i < frames; ++i) {
    if (i == frames / 2) world.time().timeScale = 0.5f;
    world.Frame(1.0f / 60.0f);
    trace.values.push_back(holder->value);
  }
  return trace;
}

TEST(DirectTween, WritesExactlyWhatTheGenericTweenWouldInCreationOrder) {
  struct Case {
    const char* name;
    std::vector<TweenDef> tweens;
  };
  std::vector<TweenDef> many;  // more than one inline run, a generic tween in the middle
  for (int i = 0; i < 150; ++i) many.push_back({i != 90, static_cast<float>(i % 7), 0.5f + 0.01f * static_cast<float>(i)});
  const std::vector<Case> cases = {
      {"direct then generic", {{true, 10.0f, 1.0f}, {false, -3.0f, 0.7f, Ease::InOutBack}}},
      {"generic then direct", {{false, 10.0f, 1.0f}, {true, -3.0f, 0.7f, Ease::InOutBack}}},
      {"direct, generic, direct",
       {{true, 4.0f, 0.3f, Ease::Linear}, {false, 8.0f, 0.6f}, {true, 1.0f, 0.9f, Ease::OutBounce}}},
      {"yoyo loops, delay, unscaled",
       {{true, 5.0f, 0.25f, Ease::OutQuad, 3, LoopType::Yoyo},
        {true, 2.0f, 0.2f, Ease::InSine, -1, LoopType::Restart, 0.1f, true},
        {false, 9.0f, 0.4f, Ease::OutElastic, 2, LoopType::Yoyo, 0.05f}}},
      {"update callbacks", {{true, 3.0f, 0.5f, Ease::Linear, -1, LoopType::Yoyo, 0.0f, false, true},
                            {true, 6.0f, 0.3f, Ease::OutQuad, 1, LoopType::Restart, 0.0f, false, true}}},
      {"zero duration", {{true, 2.0f, 0.0f}, {true, 7.0f, 0.2f}}},
      {"many", many},
  };
  for (const Case& c : cases) {
    for (bool guarded : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (guarded ? ", guarded" : ""));
      const Trace generic = Play(c.tweens, true, guarded, 90);
      const Trace direct = Play(c.tweens, false, guarded, 90);
      EXPECT_EQ(direct.values, generic.values);  // bit for bit, frame by frame
      EXPECT_EQ(direct.updates, generic.updates);
      EXPECT_EQ(direct.completed, generic.completed);
    }
  }
}

TEST(DirectTween, AxisHelperKeepsItsPlaceInTheOrderBesideAGenericTweenOfThePosition) {
  // The axis helper, direct or as the generic tween it replaces, with a generic tween of the whole
  // position made before or after it.
  auto play = [](bool helperFirst, bool direct) {
    engine::World world;
    engine::Transform& t = world.CreateObject("mover")->transform();
    auto whole = [&t] {
      engine::To<Vec3>([&t] { return t.position(); }, [&t](Vec3 v) { t.SetPosition(v); }, Vec3(0.0f, 2.0f, 5.0f),
                       0.5f)
          .SetTarget(&t);
    };
    auto axis = [&t, direct] {
      TweenHandle h = direct ? engine::DoMoveX(t, 3.0f, 1.0f)
                             : engine::To<float>([&t] { return t.position().x; },
                                                 [&t](float x) {
                                                   Vec3 p = t.position();
                                                   p.x = x;
                                                   t.SetPosition(p);
                                                 },
                                                 3.0f, 1.0f)
                                   .SetTarget(&t);
      h.SetEase(Ease::InCubic);
    };
    if (helperFirst) axis();
    whole();
    if (!helperFirst) axis();
    std::vector<Vec3> positions;
    for (int i = 0; i < 40; ++i) {
      world.Frame(1.0f / 60.0f);
      positions.push_back(t.position());
    }
    return positions;
  };
  for (bool helperFirst : {true, false}) {
    SCOPED_TRACE(helperFirst ? "helper first" : "helper last");
    EXPECT_EQ(play(helperFirst, true), play(helperFirst, false));
  }
  EXPECT_NE(play(true, true), play(false, true));  // the order shows in the values
}

TEST(DirectTween, KillCompleteAndCallbacks) {
  engine::World world;
  DirectHolder* holder = world.CreateObject("holder")->AddComponent<DirectHolder>();
  float& v = holder->value;
  int completed = 0;

  TweenHandle h = engine::ToField(&v, 10.0f, 1.0f, holder).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
  world.RunFrames(2, 0.125f);
  h.Kill();
  world.RunFrames(4, 0.125f);
  EXPECT_EQ(v, 2.5f);
  EXPECT_EQ(completed, 0);

  h = engine::ToField(&v, -4.0f, 1.0f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] {
    ++completed;
  });
  world.RunFrames(2, 0.125f);
  h.Complete();
  EXPECT_EQ(v, 2.5f);  // two Yoyo loops end where they began
  EXPECT_EQ(completed, 1);
  h.Complete();
  EXPECT_EQ(completed, 1);

  // Never played: Complete still reads the start and writes the end.
  engine::ToField(&v, 8.0f, 1.0f, holder).SetDelay(5.0f).OnComplete([&] { ++completed; }).Complete();
  EXPECT_EQ(v, 8.0f);
  EXPECT_EQ(completed, 2);

  // Its owner is its target: found and completed through it.
  int updates = 0;
  engine::ToField(&v, 1.0f, 1.0f, holder).OnUpdate([&] { ++updates; });
  world.Frame(0.125f);
  EXPECT_TRUE(engine::Tweens().IsTweening(holder));
  EXPECT_EQ(engine::Tweens().KillTweensOf(holder, true), 1);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(updates, 1);  // completing writes the end without an update callback

  // A completion callback may chain a direct tween that waits for the next frame.
  engine::ToField(&v, 0.0f, 0.125f).SetEase(Ease::Linear).OnComplete([&] {
    engine::ToField(&v, 4.0f, 0.25f).SetEase(Ease::Linear);
  });
  world.Frame(0.125f);
  EXPECT_EQ(v, 0.0f);
  world.Frame(0.125f);
  EXPECT_EQ(v, 2.0f);
  EXPECT_FALSE(engine::ToField(static_cast<float*>(nullptr), 1.0f, 1.0f).IsActive());
}

// Under the address sanitizer a write into the freed holder fails the test run.
TEST(DirectTween, NoWriteOnceTheHolderIsDestroyedWhateverTheTarget) {
  struct Case {
    const char* name;
    TweenHandle (*start)(engine::GameObject& doomed, engine::GameObject& other);
  };
  const std::vector<Case> cases = {
      {"field of a component",
       [](engine::GameObject& doomed, engine::GameObject&) {
         DirectHolder* h = doomed.AddComponent<DirectHolder>();
         return engine::ToField(&h->value, 5.0f, 1.0f, h);
       }},
      {"field, target given to another object",
       [](engine::GameObject& doomed, engine::GameObject& other) {
         DirectHolder* h = doomed.AddComponent<DirectHolder>();
         return engine::ToField(&h->value, 5.0f, 1.0f, h).SetTarget(&other);
       }},
      {"move axis, target given to another object",
       [](engine::GameObject& doomed, engine::GameObject& other) {
         return engine::DoMoveX(doomed.transform(), 5.0f, 1.0f).SetTarget(&other);
       }},
      {"scale", [](engine::GameObject& doomed,
                   engine::GameObject&) { return engine::DoScale(doomed.transform(), 0.0f, 1.0f); }},
      {"jump", [](engine::GameObject& doomed,
                  engine::GameObject&) { return engine::DoJump(doomed.transform(), Vec3(1.0f), 2.0f, 1, 1.0f); }},
      {"anchored position",
       [](engine::GameObject& doomed, engine::GameObject&) {
         return engine::DoAnchorPosX(*doomed.AddComponent<engine::RectTransform>(), 40.0f, 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World world;
    engine::GameObject* doomed = world.CreateObject("doomed");
    engine::GameObject* other = world.CreateObject("other");
    int updates = 0;
    int completed = 0;
    TweenHandle h = c.start(*doomed, *other).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completed; });
    world.Frame(0.125f);
    ASSERT_EQ(updates, 1);
    world.Destroy(doomed);
    world.Frame(0.125f);  // the object is freed at the end of this frame
    world.RunFrames(10, 0.125f);
    h.Complete();
    engine::Tweens().KillAll(true);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(engine::Tweens().activeCount(), 0u);
  }
}

}  // namespace

// Many plain direct float tweens in a row are stepped several at a time: each must still write the bits a
// lone tween of its own (stepped alone, through its setter) writes, frame by frame.
TEST(DirectTween, ManyInARowWriteWhatEachWouldAlone) {
  struct Def {
    float start;
    float to;
    float duration;
    Ease ease = Ease::OutQuad;
    int loops = -1;
    LoopType type = LoopType::Yoyo;
    bool unscaled = false;
    int sharesWith = -1;  // writes the same float as that earlier tween
  };
  std::vector<Def> defs;
  for (int i = 0; i < 64; ++i) {
    const float f = static_cast<float>(i);
    // Durations a few frames long end a loop just short of or on a frame; big and tiny values, both ways.
    Def d{f * 0.37f - 5.0f, (i % 3 == 0 ? 1e6f : -0.001f) * f, 0.05f + 0.0167f * static_cast<float>(i % 9)};
    if (i % 11 == 5) d.ease = Ease::InOutBack;  // breaks a run of four
    if (i % 7 == 3) d.type = LoopType::Restart;
    if (i % 13 == 4) d.loops = 3;  // finishes, and its record leaves the run
    d.unscaled = i % 5 == 2;
    if (i % 17 == 9) d.sharesWith = i - 1;
    defs.push_back(d);
  }
  constexpr int kFrames = 240;
  auto frameDt = [](int frame) { return frame < kFrames / 2 ? 1.0f / 60.0f : 1.0f / 60.0f * 0.5f; };

  std::vector<float> together(defs.size());
  std::vector<std::vector<float>> togetherTrace(defs.size());
  {
    engine::TweenSystem tweens;
    for (size_t i = 0; i < defs.size(); ++i) {
      const Def& d = defs[i];
      float* place = d.sharesWith >= 0 ? &together[static_cast<size_t>(d.sharesWith)] : &together[i];
      if (d.sharesWith < 0) *place = d.start;
      tweens.ToField(place, d.to, d.duration).SetEase(d.ease).SetLoops(d.loops, d.type).SetUpdate(d.unscaled);
    }
    for (int frame = 0; frame < kFrames; ++frame) {
      tweens.Advance(frameDt(frame), 1.0f / 60.0f);
      for (size_t i = 0; i < defs.size(); ++i) togetherTrace[i].push_back(together[i]);
    }
  }
  // Alone: each float with the tweens that write it, in their order, each through a setter.
  for (size_t i = 0; i < defs.size(); ++i) {
    if (defs[i].sharesWith >= 0) continue;
    float value = defs[i].start;
    engine::TweenSystem tweens;
    for (size_t k = i; k < defs.size(); ++k) {
      const Def& d = defs[k];
      if (k != i && d.sharesWith != static_cast<int>(i)) continue;
      tweens.To<float>([&value] { return value; }, [&value](float v) { value = v; }, d.to, d.duration)
          .SetEase(d.ease)
          .SetLoops(d.loops, d.type)
          .SetUpdate(d.unscaled);
    }
    std::vector<float> alone;
    for (int frame = 0; frame < kFrames; ++frame) {
      tweens.Advance(frameDt(frame), 1.0f / 60.0f);
      alone.push_back(value);
    }
    ASSERT_EQ(alone.size(), togetherTrace[i].size());
    for (int frame = 0; frame < kFrames; ++frame) {
      // Bit for bit: memcmp-like through the representation, so -0 and 0 differ too.
      EXPECT_EQ(std::bit_cast<uint32_t>(togetherTrace[i][static_cast<size_t>(frame)]),
                std::bit_cast<uint32_t>(alone[static_cast<size_t>(frame)]))
          << "tween " << i << " frame " << frame;
      if (HasFailure()) return;
    }
  }
}
