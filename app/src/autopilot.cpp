#include "app/src/autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/text_manager.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/crowd_elements.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/stacking_manager.h"
#include "game/track/stack_group.h"
#include "game/track/stage_gate.h"
#include "engine/render_components.h"
#include "engine/material.h"

namespace app {

namespace {
constexpr float kTrackHalfWidth = 1.3f;
constexpr float kLaneStep = 0.05f;
constexpr float kFigureHalfWidth = 0.22f;  // a figure plus the chain's sideways lag
constexpr const char* kClaimLabel = "CLAIM";

// Half width of an object's footprint across the track, from its colliders (else its scale).
float HalfWidthOf(const engine::GameObject& g) {
  float half = 0.0f;
  for (const engine::Collider* c : g.GetComponentsInChildren<engine::Collider>()) {
    const engine::Bounds b = c->bounds();
    half = std::max(half, std::max(std::abs(b.max().x - g.transform().position().x),
                                   std::abs(g.transform().position().x - b.min().x)));
  }
  if (half <= 0.0f) half = 0.5f * std::abs(g.transform().lossyScale().x);
  return half;
}

// How much a thing at (x, dz) ahead is worth to a leader running at lane x: positive to take,
// negative to avoid. Nearer things weigh more.
struct Thing {
  float x;
  float halfWidth;
  float dz;
  float value;
};

// The colour an element shows: the shared material of its first renderer (itself or a child).
std::optional<engine::Color> ShownColor(const engine::GameObject& g) {
  for (const engine::Renderer* r : g.GetComponentsInChildren<engine::Renderer>())
    if (engine::MaterialPtr m = r->sharedMaterial()) return m->color();
  return std::nullopt;
}

std::optional<engine::Color> StackColor() {
  game::StackingManager* sm = game::StackingManager::instance.Get();
  engine::GameObject* leader = sm ? sm->Leader() : nullptr;
  if (!leader) return std::nullopt;
  if (auto* pb = leader->GetComponent<game::PlacementBehaviour>())
    if (pb->myMaterial) return pb->myMaterial->color();
  return std::nullopt;
}

int StackSize() {
  game::StackingManager* sm = game::StackingManager::instance.Get();
  if (!sm) return 0;
  int n = 0;
  for (const auto& h : sm->myStackList)
    if (h.Get()) ++n;
  return n;
}

// A gate or ring as a player reads its face: a plus adds figures, a minus that takes more than
// the stack holds ends the run.
float GateWorth(bool redGate, int32_t number, int stack) {
  if (!redGate) return 10.0f + 2.0f * static_cast<float>(number);
  if (number >= stack) return -100.0f;
  return -5.0f - 2.0f * static_cast<float>(number);
}

// A math door as a player reads it: the crowd it would leave behind, counted by colour, against
// the crowd now. A door that empties the crowd ends the run.
float DoorWorth(const game::DoorBehaviour& door) {
  game::StackingManager* sm = game::StackingManager::instance.Get();
  if (!sm) return 0.0f;
  int64_t total = 0;
  int64_t same = 0;
  for (const auto& h : sm->myStackList) {
    const engine::GameObject* g = h.Get();
    if (!g) continue;
    ++total;
    game::CrowdManager::colors c{};
    if (game::CrowdManager::ColorOf(*g, c) && c == door.gateColor) ++same;
  }
  const int64_t n = door.number;
  int64_t after = same;
  switch (door.mathType) {
    case game::CrowdManager::mathType::Add: after = same + std::max<int64_t>(n, 0); break;
    case game::CrowdManager::mathType::Substract: after = same - std::clamp<int64_t>(n, 0, same); break;
    case game::CrowdManager::mathType::Multiply: after = n > 1 ? same * n : same; break;
    case game::CrowdManager::mathType::Divide: after = n >= 1 ? same / n : same; break;
  }
  const int64_t gain = after - same;
  if (total + gain <= 0) return -100.0f;
  return std::clamp(static_cast<float>(gain), -90.0f, 90.0f);
}

// Where the player's finger moves things: the crowd centre in a crowd level, else the leader.
engine::GameObject* Steered() {
  if (game::CrowdManager* crowd = game::CrowdManager::instance.Get()) return &crowd->gameObject();
  game::StackingManager* sm = game::StackingManager::instance.Get();
  return sm ? sm->Leader() : nullptr;
}

std::vector<Thing> ReadAhead(engine::World& world, engine::Vec3 leader, float lookAhead) {
  std::vector<Thing> things;
  auto consider = [&](engine::GameObject* g, float value) {
    const engine::Vec3 p = g->transform().position();
    const float dz = p.z - leader.z;
    if (dz < -0.3f || dz > lookAhead) return;
    things.push_back({p.x, HalfWidthOf(*g), dz, value});
  };
  const int stack = StackSize();
  const std::optional<engine::Color> mine = StackColor();
  auto colorWorth = [&](engine::GameObject* g, float same, float other) {
    const std::optional<engine::Color> c = ShownColor(*g);
    if (!c || !mine) return 0.0f;
    return engine::ColorEquals(*c, *mine) ? same : other;
  };
  for (engine::GameObject* g : world.FindGameObjectsWithTag("obstacle")) consider(g, -100.0f);
  for (engine::GameObject* g : world.FindGameObjectsWithTag("GATE")) {
    if (auto* gate = g->GetComponent<game::StageGateBehaviour>()) {
      const auto* box = g->GetComponent<engine::Collider>();
      if (box && !box->enabled()) continue;  // already taken, or its partner was
      consider(g, GateWorth(gate->redGate, gate->MyNumber, stack));
    } else if (auto* ring = g->GetComponent<game::RingBehaviour>()) {
      const auto* box = g->GetComponent<engine::Collider>();
      if (box && !box->enabled()) continue;
      consider(g, GateWorth(ring->redGate, ring->MyNumber, stack));
    } else if (auto* door = g->GetComponent<game::DoorBehaviour>()) {
      const auto* box = g->GetComponent<engine::Collider>();
      if (box && !box->enabled()) continue;
      consider(g, DoorWorth(*door));
    }
  }
  for (engine::GameObject* g : world.FindGameObjectsWithTag("StackGroupObstacle")) {
    const auto* group = g->GetComponent<game::ObstacleStackGroup>();
    const float gain = group ? 10.0f + 2.0f * static_cast<float>(group->giveStackNumber) : 10.0f;
    consider(g, colorWorth(g, gain, -60.0f));
  }
  for (engine::GameObject* g : world.FindGameObjectsWithTag("Enemy")) consider(g, colorWorth(g, 15.0f, -40.0f));
  // Colour lanes: the lane of the stack's own colour is safe from the turrets; paint gates
  // change the colour, so the lane after one is judged by the new colour once it is reached.
  for (engine::GameObject* g : world.FindGameObjectsWithTag("ColorArea")) consider(g, colorWorth(g, 30.0f, -60.0f));
  for (engine::GameObject* g : world.FindGameObjectsWithTag("DroneArea")) consider(g, colorWorth(g, 30.0f, -60.0f));
  return things;
}
}  // namespace

float Autopilot::ChooseLane(engine::World& world, engine::Vec3 leader, float lookAhead, float currentTarget,
                           bool contrary) {
  std::vector<Thing> things = ReadAhead(world, leader, lookAhead);
  if (contrary)
    for (Thing& t : things) t.value = -t.value;
  float bestX = currentTarget;
  float bestScore = -1e30f;
  for (float x = -kTrackHalfWidth; x <= kTrackHalfWidth + 1e-4f; x += kLaneStep) {
    float score = 0.0f;
    for (const Thing& t : things) {
      const float overlap = t.halfWidth + kFigureHalfWidth - std::abs(x - t.x);
      if (overlap <= 0.0f) continue;
      score += t.value / (1.0f + 0.25f * std::max(t.dz, 0.0f));
    }
    // Small preferences: stay near the current plan and near the middle, so it does not wobble.
    score -= 0.5f * std::abs(x - currentTarget) + 0.1f * std::abs(x);
    if (score > bestScore) {
      bestScore = score;
      bestX = x;
    }
  }
  return bestX;
}

void Autopilot::Tap(engine::Vec2 at, std::vector<engine::InputEvent>& out) {
  if (fingerDown_) Release(out);
  out.push_back({engine::InputEvent::Kind::PointerDown, 0, at, engine::Key::N});
  finger_ = at;
  pendingUp_ = true;
}

void Autopilot::Release(std::vector<engine::InputEvent>& out) {
  out.push_back({engine::InputEvent::Kind::PointerUp, 0, finger_, engine::Key::N});
  fingerDown_ = false;
}

void Autopilot::Steer(double dt, std::vector<engine::InputEvent>& out) {
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  // The finger stays down the whole run: hold-to-run, the level-end run and the tower need it.
  if (!fingerDown_) {
    finger_ = {w * 0.5f, h * 0.3f};
    out.push_back({engine::InputEvent::Kind::PointerDown, 0, finger_, engine::Key::N});
    fingerDown_ = true;
    return;
  }
  engine::GameObject* leader = Steered();
  if (!leader) return;
  const engine::Vec3 pos = leader->transform().position();
  const float target = ChooseLane(engine::World::Current(), pos, options_.lookAhead, lastTarget_.value_or(pos.x), options_.contrary);
  lastTarget_ = target;
  const game::PlayerMovement* pm = game::PlayerMovement::instance.Get();
  const float factor = (pm && pm->isLevelEnd) ? 0.25f : game::Remote().swerveSpeed;
  // The leader moves by pixels × frame time × factor; the next frame is about as long as this one.
  const float frame = static_cast<float>(std::clamp(dt, 1.0 / 300.0, 0.1));
  float pixels = (target - pos.x) / (frame * std::max(factor, 1e-3f));
  pixels = std::clamp(pixels, -0.08f * w, 0.08f * w);
  if (std::abs(pixels) < 0.5f) return;  // resting finger: stationary
  float nx = finger_.x + pixels;
  if (nx < 0.0f || nx > w) {
    // Out of room on the screen: lift and put the finger back in the middle, as a person would.
    Release(out);
    finger_ = {w * 0.5f, h * 0.3f};
    out.push_back({engine::InputEvent::Kind::PointerDown, 0, finger_, engine::Key::N});
    fingerDown_ = true;
    return;
  }
  finger_.x = nx;
  out.push_back({engine::InputEvent::Kind::PointerMove, 0, finger_, engine::Key::N});
}

// After the tower the level-end screen offers its claim button; a person presses it once it is on
// screen at full size (it grows from nothing) and nothing covers it. The label tells it from the
// buttons that stay up the whole run (the haptics switch).
namespace {
bool IsClaimButton(const engine::Button& b) {
  for (const engine::Text* t : b.gameObject().GetComponentsInChildren<engine::Text>())
    if (t->text == kClaimLabel) return true;
  return false;
}
}  // namespace

bool Autopilot::TapLevelEndClaim(double now, std::vector<engine::InputEvent>& out) {
  game::StackingManager* sm = game::StackingManager::instance.Get();
  if (!sm || !sm->isEnded) return false;
  const engine::ScreenRect screen{{0.0f, 0.0f},
                                  {static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())}};
  for (engine::Button* b : engine::World::Current().FindObjectsOfType<engine::Button>()) {
    if (!b->enabled() || !b->interactable || !IsClaimButton(*b)) continue;
    const engine::Vec3 s = b->transform().localScale();
    if (s.x < 0.95f || s.y < 0.95f) continue;
    const auto* rect = b->GetComponent<engine::RectTransform>();
    if (!rect) continue;
    const engine::Vec2 at = rect->screenRect().center();
    if (!screen.Contains(at) || engine::EventSystem::ControlAt(at) != &b->gameObject()) continue;
    Tap(at, out);
    waitUntil_ = now + 1.0;
    return true;
  }
  return false;
}

void Autopilot::Poll(double now, std::vector<engine::InputEvent>& out) {
  const double dt = lastPoll_ < 0.0 ? 1.0 / 60.0 : now - lastPoll_;
  lastPoll_ = now;
  if (pendingUp_) {
    out.push_back({engine::InputEvent::Kind::PointerUp, 0, finger_, engine::Key::N});
    pendingUp_ = false;
    fingerDown_ = false;
    return;
  }
  if (!engine::World::HasCurrent()) return;
  engine::World& world = engine::World::Current();
  game::GameManager* gm = game::GameManager::instance.Get();
  if (!gm) return;
  if (sceneKey_ != gm) {
    // A new level: let it settle before the first tap.
    sceneKey_ = gm;
    waitUntil_ = now + 0.5;
    if (fingerDown_) Release(out);
    lastTarget_.reset();
    return;
  }
  if (now < waitUntil_) return;
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  if (gm->isPlaying) {
    if (TapLevelEndClaim(now, out)) return;
    Steer(dt, out);
    return;
  }
  if (gm->result == game::GameManager::Result::None) {
    // The start screen: one tap in the lower part starts the run.
    if (world.FindObjectOfType<game::playButton>()) {
      Tap({w * 0.5f, h * 0.3f}, out);
      waitUntil_ = now + 0.2;
    }
    return;
  }
  if (!options_.pressResultButtons) {
    if (!fingerDown_) {
      // Keep a finger down after a result too: end sequences (the tower) climb only while touched.
      finger_ = {w * 0.5f, h * 0.3f};
      out.push_back({engine::InputEvent::Kind::PointerDown, 0, finger_, engine::Key::N});
      fingerDown_ = true;
    }
    return;
  }
  // The result screen: press its button once it is up.
  engine::GameObject* panel = gm->result == game::GameManager::Result::Won ? gm->winPanel.Get() : gm->losePanel.Get();
  if (!panel || !panel->activeInHierarchy()) return;
  for (engine::Button* b : panel->GetComponentsInChildren<engine::Button>()) {
    if (auto* rect = b->GetComponent<engine::RectTransform>()) {
      Tap(rect->screenRect().center(), out);
      waitUntil_ = now + 1.0;
      return;
    }
  }
}

}  // namespace app
