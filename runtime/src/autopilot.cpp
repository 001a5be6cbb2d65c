// The autopilot: plays any level like a careful player, through touches only.
//
// Index (search for the names):
//   reading the track   ReadAhead (gates, doors, hazards ahead), GateWorth, DoorWorth, StackColor
//   kinetic obstacles   KineticWatch::Observe (periods and footprints of moving parts)
//   steering            Tap, Release, Steer
//   level-end screens   TapLevelEndClaim, TapControl, TapMultiplierBar, BuyFightUpgrades, TapFightButton
//   the idle city       "---- the idle city": PlanWalk, WalkTowards, CityOffers, PlayCity
//   each poll           Poll: which of the above this frame does
#include "runtime/autopilot.h"

#include <algorithm>
#include <tuple>
#include <cmath>
#include <string>

#include "engine/camera.h"
#include "engine/facilities.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/text_manager.h"
#include "game/crowd/count_masters.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/crowd_elements.h"
#include "game/economy/incremental.h"
#include "game/economy/fortune_wheel.h"
#include "game/economy/lucky_wheel.h"
#include "game/idle/bus.h"
#include "game/idle/idle_movement.h"
#include "game/idle/pets.h"
#include "game/idle/spend_areas.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/stacking_manager.h"
#include "game/track/kinetic_obstacles.h"
#include "game/track/kinetic_props.h"
#include "game/track/stack_group.h"
#include "game/track/stage_gate.h"
#include "engine/render_components.h"
#include "engine/material.h"
#include "services/ads.h"

namespace app {

namespace {
constexpr float kTrackHalfWidth = 1.3f;
constexpr float kLaneStep = 0.05f;
constexpr float kFigureHalfWidth = 0.22f;  // a figure plus the chain's sideways lag
constexpr const char* kClaimLabel = "CLAIM";
constexpr float kFigureHeight = 0.42f;  // a figure's height and a little
constexpr float kKineticSlack = 0.25f;  // seconds of doubt either side of passing a moving part
constexpr double kSettleSeconds = 1.0;  // a screen's pop-in animations are over by then

// Half width of an object's footprint across the track, from its colliders (else its scale); the
// watch, when there is one, keeps the search for them.
float HalfWidthOf(const engine::GameObject& g, const KineticWatch* watch) {
  std::vector<engine::Collider*> found;
  const std::vector<engine::Collider*>* colliders = &found;
  if (watch) colliders = &watch->CollidersBelow(g);
  else found = g.GetComponentsInChildren<engine::Collider>();
  float half = 0.0f;
  const float x = colliders->empty() ? 0.0f : g.transform().position().x;
  for (const engine::Collider* c : *colliders) {
    const engine::Bounds b = c->bounds();
    half = std::max(half, std::max(std::abs(b.max().x - x), std::abs(x - b.min().x)));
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

// The crowd counted by colour, for the doors: counted once per reading of the track, not once
// per door, as every door in reach weighs the same crowd.
struct CrowdTally {
  bool counted = false;
  bool stack = false;  // a stacking manager exists
  int64_t total = 0;
  std::vector<std::pair<game::CrowdManager::colors, int64_t>> byColor;

  void Count(const KineticWatch* watch) {
    counted = true;
    game::StackingManager* sm = game::StackingManager::instance.Get();
    if (!sm) return;
    stack = true;
    const auto& list = sm->myStackList;
    for (size_t k = 0; k < list.size(); ++k) {
      const engine::GameObject* g = list[k].Get();
      if (!g) continue;
      ++total;
      game::CrowdManager::colors c{};
      if (watch) {
        const game::CrowdStackBehaviour* colour = watch->ColourOf(k, *g);
        if (!colour) continue;
        c = colour->Color;
      } else if (!game::CrowdManager::ColorOf(*g, c)) {
        continue;
      }
      auto it = std::find_if(byColor.begin(), byColor.end(), [&](const auto& e) { return e.first == c; });
      if (it == byColor.end()) byColor.emplace_back(c, 1);
      else ++it->second;
    }
  }
  int64_t Of(game::CrowdManager::colors c) const {
    for (const auto& [color, n] : byColor)
      if (color == c) return n;
    return 0;
  }
};

// A math door as a player reads it: the crowd it would leave behind, counted by colour, against
// the crowd now. A door that empties the crowd ends the run.
float DoorWorth(const game::DoorBehaviour& door, CrowdTally& crowd, const KineticWatch* watch) {
  if (!crowd.counted) crowd.Count(watch);
  if (!crowd.stack) return 0.0f;
  const int64_t total = crowd.total;
  const int64_t same = crowd.Of(door.gateColor);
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

std::vector<Thing> ReadAhead(engine::World& world, engine::Vec3 leader, float lookAhead, const KineticWatch* watch) {
  std::vector<Thing> things;
  // Just behind to the look-ahead; a position gone NaN counts as in reach.
  auto reaches = [&](float dz) { return !(dz < -0.3f || dz > lookAhead); };
  // The worth is read only for things in reach: a door's worth counts the whole crowd, and a
  // level holds many doors behind and far ahead.
  auto consider = [&](engine::GameObject* g, auto&& worth) {
    const engine::Vec3 p = g->transform().position();
    const float dz = p.z - leader.z;
    if (!reaches(dz)) return;
    const float value = worth();
    things.push_back({p.x, HalfWidthOf(*g, watch), dz, value});
  };
  const int stack = StackSize();
  const std::optional<engine::Color> mine = StackColor();
  CrowdTally crowd;
  auto colorWorth = [&](engine::GameObject* g, float same, float other) {
    const std::optional<engine::Color> c = ShownColor(*g);
    if (!c || !mine) return 0.0f;
    return engine::ColorEquals(*c, *mine) ? same : other;
  };
  // Out of reach nothing counts, so nothing about it needs looking up.
  auto inReach = [&](const engine::GameObject* g) { return reaches(g->transform().position().z - leader.z); };
  // The watch keeps the scene's searches while the hierarchy stands.
  std::vector<engine::GameObject*> found;
  auto tagged = [&](std::string_view tag) -> const std::vector<engine::GameObject*>& {
    if (watch) return watch->Tagged(world, tag);
    found = world.FindGameObjectsWithTag(tag);
    return found;
  };
  std::vector<game::EnemyGroupBehaviour*> groups;
  if (!watch) groups = world.FindObjectsOfType<game::EnemyGroupBehaviour>();
  for (engine::GameObject* g : tagged("obstacle"))
    if (inReach(g) && (!watch || !watch->PeriodOf(*g)))
      consider(g, [] { return -100.0f; });  // moving parts are read by the watch
  for (engine::GameObject* g : tagged("GATE")) {
    if (!inReach(g)) continue;
    if (auto* gate = g->GetComponent<game::StageGateBehaviour>()) {
      const auto* box = g->GetComponent<engine::Collider>();
      if (box && !box->enabled()) continue;  // already taken, or its partner was
      consider(g, [&] { return GateWorth(gate->redGate, gate->MyNumber, stack); });
    } else if (auto* ring = g->GetComponent<game::RingBehaviour>()) {
      const auto* box = g->GetComponent<engine::Collider>();
      if (box && !box->enabled()) continue;
      consider(g, [&] { return GateWorth(ring->redGate, ring->MyNumber, stack); });
    } else if (auto* door = g->GetComponent<game::DoorBehaviour>()) {
      const auto* box = g->GetComponent<engine::Collider>();
      if (box && !box->enabled()) continue;
      consider(g, [&] { return DoorWorth(*door, crowd, watch); });
    }
  }
  for (engine::GameObject* g : tagged("StackGroupObstacle")) {
    if (!inReach(g)) continue;
    const auto* group = g->GetComponent<game::ObstacleStackGroup>();
    const float gain = group ? 10.0f + 2.0f * static_cast<float>(group->giveStackNumber) : 10.0f;
    consider(g, [&] { return colorWorth(g, gain, -60.0f); });
  }
  for (engine::GameObject* g : tagged("Enemy"))
    consider(g, [&] { return colorWorth(g, 15.0f, -40.0f); });
  // Rows of enemies: one of the chain's colour hands its members over, any other kills one
  // figure per member.
  for (game::EnemyGroupBehaviour* group : watch ? watch->EnemyGroups(world) : groups) {
    if (!inReach(&group->gameObject())) continue;
    const auto* box = group->GetComponent<engine::Collider>();
    if ((box && !box->enabled()) || group->enemyList.empty()) continue;
    const auto members = static_cast<int32_t>(group->enemyList.size());
    consider(&group->gameObject(), [&] {
      return group->isTrueGate ? GateWorth(false, 2 * members, stack) : GateWorth(true, members, stack);
    });
  }
  // Colour lanes: the lane of the stack's own colour is safe from the turrets; paint gates
  // change the colour, so the lane after one is judged by the new colour once it is reached.
  for (engine::GameObject* g : tagged("ColorArea"))
    consider(g, [&] { return colorWorth(g, 30.0f, -60.0f); });
  for (engine::GameObject* g : tagged("DroneArea"))
    consider(g, [&] { return colorWorth(g, 30.0f, -60.0f); });
  return things;
}

}  // namespace

// How long one motion of a kinetic obstacle takes before it repeats; nullopt for a part that no
// kinetic obstacle moves.
KineticWatch::Mover& KineticWatch::MoverEntry(const engine::GameObject& g) const {
  const engine::World& world = g.world();
  if (moversOf_ != &world || moversVersion_ != world.hierarchyVersion()) {
    movers_.clear();
    moversOf_ = &world;
    moversVersion_ = world.hierarchyVersion();
  }
  return movers_[&g];
}

const std::vector<engine::Collider*>& KineticWatch::CollidersBelow(const engine::GameObject& g) const {
  Mover& m = MoverEntry(g);
  if (!m.belowKnown) {
    m.below = g.GetComponentsInChildren<engine::Collider>();
    m.belowKnown = true;
  }
  return m.below;
}

const std::vector<engine::Collider*>& KineticWatch::CollidersOf(const engine::GameObject& g) const {
  Mover& m = MoverEntry(g);
  if (!m.collidersKnown) {
    m.colliders = g.GetComponents<engine::Collider>();
    m.collidersKnown = true;
  }
  return m.colliders;
}

void KineticWatch::Refresh(const engine::World& world) const {
  if (searchesOf_ == &world && searchesVersion_ == world.hierarchyVersion()) return;
  tagged_.clear();
  enemyGroupsKnown_ = false;
  enemyGroups_.clear();
  searchesOf_ = &world;
  searchesVersion_ = world.hierarchyVersion();
}

const std::vector<engine::GameObject*>& KineticWatch::Tagged(const engine::World& world, std::string_view tag) const {
  Refresh(world);
  for (const Search& s : tagged_)
    if (s.tag == tag) return s.found;
  tagged_.push_back({tag, world.FindGameObjectsWithTag(tag)});
  return tagged_.back().found;
}

const std::vector<game::EnemyGroupBehaviour*>& KineticWatch::EnemyGroups(const engine::World& world) const {
  Refresh(world);
  if (!enemyGroupsKnown_) {
    enemyGroups_ = world.FindObjectsOfType<game::EnemyGroupBehaviour>();
    enemyGroupsKnown_ = true;
  }
  return enemyGroups_;
}

const game::CrowdStackBehaviour* KineticWatch::ColourOf(size_t k, const engine::GameObject& g) const {
  const engine::World& world = g.world();
  if (coloursOf_ != &world || coloursVersion_ != world.hierarchyVersion()) {
    colours_.clear();
    coloursOf_ = &world;
    coloursVersion_ = world.hierarchyVersion();
  }
  if (k >= colours_.size()) colours_.resize(k + 1);
  FigureColour& f = colours_[k];
  if (f.figure != &g) f = {&g, g.GetComponent<game::CrowdStackBehaviour>()};
  return f.colour;
}

const KineticWatch::Mover& KineticWatch::MoverOf(const engine::GameObject& g) const {
  Mover& entry = MoverEntry(g);
  // The kind of kinetic component that moves g, in this order of precedence (0: none).
  auto find = [](const engine::GameObject& o) -> std::pair<int, const engine::Component*> {
    if (auto* c = o.GetComponentInParent<game::HammerBehaviour>()) return {1, c};
    if (auto* c = o.GetComponentInParent<game::GiotingBehaviour>()) return {2, c};
    if (auto* c = o.GetComponentInParent<game::PunchObstacleBehaviour>()) return {3, c};
    if (auto* c = o.GetComponentInParent<game::SpineObstacleBehaviour>()) return {4, c};
    if (auto* c = o.GetComponentInParent<game::MovingObstacleBehaviour>()) return {5, c};
    if (auto* c = o.GetComponentInParent<game::ObstacleMoveBehaviour>()) return {6, c};
    if (auto* c = o.GetComponentInParent<game::Rotator>()) return {7, c};
    return {0, nullptr};
  };
  if (entry.kind < 0) std::tie(entry.kind, entry.component) = find(g);
  return entry;
}

std::optional<float> KineticWatch::PeriodOf(const engine::GameObject& g) const {
  const Mover& m = MoverOf(g);
  return PeriodOf(m.kind, m.component);
}

std::optional<float> KineticWatch::PeriodOf(int kind, const engine::Component* component) {
  switch (kind) {
    case 1: return 5.8f;
    case 2: return 8.0f;
    case 3: return 2.0f;
    case 4:
      return 0.4f * static_cast<float>(
                        std::max<size_t>(static_cast<const game::SpineObstacleBehaviour*>(component)->SpineList.size(), 1));
    case 5:
      return 4.0f * 1.68f / std::max(std::abs(static_cast<const game::MovingObstacleBehaviour*>(component)->speed), 0.05f);
    case 6: return 4.0f;
    case 7: return 360.0f / std::max(std::abs(static_cast<const game::Rotator*>(component)->rotateSpeed), 1.0f);
    default: return std::nullopt;
  }
}

const std::vector<KineticWatch::KineticObstacle>& KineticWatch::KineticObstacles(engine::World& world) const {
  if (kineticOf_ != &world || kineticVersion_ != world.hierarchyVersion()) {
    kinetic_.clear();
    for (engine::GameObject* g : world.FindGameObjectsWithTag("obstacle")) {
      const Mover& m = MoverOf(*g);
      if (m.kind > 0) kinetic_.push_back({m.kind, m.component, CollidersOf(*g)});
    }
    kineticOf_ = &world;
    kineticVersion_ = world.hierarchyVersion();
  }
  return kinetic_;
}

namespace {
uint64_t KeyOf(const engine::Collider& c) {
  const engine::ObjectId id = c.id();
  return (static_cast<uint64_t>(id.generation) << 32) | id.index;
}

KineticWatch::Footprint FootprintOf(const engine::Collider& c) {
  const engine::Bounds b = c.bounds();
  return {b.min().x, b.max().x, b.min().y, b.max().y, b.min().z, b.max().z};
}

void Widen(KineticWatch::Footprint& into, const KineticWatch::Footprint& f) {
  into.minX = std::min(into.minX, f.minX);
  into.maxX = std::max(into.maxX, f.maxX);
  into.minY = std::min(into.minY, f.minY);
  into.maxY = std::max(into.maxY, f.maxY);
  into.minZ = std::min(into.minZ, f.minZ);
  into.maxZ = std::max(into.maxZ, f.maxZ);
}

}  // namespace

// Every enabled killing collider of a kinetic obstacle, with the period of its motion.
template <class F>
void KineticWatch::LookAt(engine::World& world, F&& fn) const {
  for (const KineticObstacle& o : KineticObstacles(world)) {
    const std::optional<float> period = PeriodOf(o.kind, o.component);
    for (engine::Collider* c : o.colliders)
      if (c->enabled()) fn(*c, *period);
  }
}

void KineticWatch::Observe(engine::World& world, double now) {
  now_ = now;
  lastSeen_.clear();
  LookAt(world, [&](engine::Collider& c, float period) {
    const Footprint f = FootprintOf(c);
    History& s = seen_[KeyOf(c)];
    if (s.empty() || s.back().t < now) s.push_back({now, f});
    while (s.size() > 2 && s.front().t < now - 20.0) s.pop_front();
    lastSeen_.push_back({&s, f, period});
  });
  lastSeenOf_ = &world;
  lastSeenVersion_ = world.hierarchyVersion();
  lastSeenFrame_ = world.time().frameCount;
}

std::vector<KineticWatch::Part> KineticWatch::Ahead(engine::World& world, float fromZ, float toZ, float speed,
                                                    float slack) const {
  std::vector<Seen> looked;
  const std::vector<Seen>* parts = &lastSeen_;
  if (lastSeenOf_ != &world || lastSeenVersion_ != world.hierarchyVersion() ||
      lastSeenFrame_ != world.time().frameCount) {
    LookAt(world, [&](engine::Collider& c, float period) {
      const auto it = seen_.find(KeyOf(c));
      looked.push_back({it == seen_.end() ? nullptr : &it->second, FootprintOf(c), period});
    });
    parts = &looked;
  }
  std::vector<Part> out;
  const float v = std::max(speed, 0.1f);
  for (const Seen& seen : *parts) {
    const float period = seen.period;
    Part part{seen.now, std::nullopt, period};
    if (part.now.maxZ < fromZ - 0.2f || part.now.minZ > toZ) continue;
    if (!seen.history || seen.history->empty()) continue;
    const History& s = *seen.history;
    // The span of game time in which the runner is level with the part.
    const double t1 = now_ + std::max(part.now.minZ - fromZ, 0.0f) / v - slack;
    const double t2 = now_ + std::max(part.now.maxZ - fromZ, 0.0f) / v + slack;
    // The same span some whole periods ago, late enough to lie in what was seen.
    const double k = t2 <= now_ ? 0.0 : std::ceil((t2 - now_) / period);
    const double a = t1 - k * period, b = t2 - k * period;
    if (a < s.front().t) {
      // Not watched for a whole period yet: anywhere it has been so far may be where it will be.
      Footprint all = s.front().f;
      for (const Sample& x : s) Widen(all, x.f);
      part.then = all;
    } else {
      std::optional<Footprint> f;
      // Samples rise in time, so only those from the last one before a to the first one after b
      // can be inside or bracket the span; the test below still decides for each of them.
      size_t first = 0, last = s.size();
      if (a <= b) {
        const auto lo = std::lower_bound(s.begin(), s.end(), a, [](const Sample& x, double t) { return x.t < t; });
        const auto hi = std::upper_bound(lo, s.end(), b, [](double t, const Sample& x) { return t < x.t; });
        first = static_cast<size_t>(lo - s.begin());
        first = first > 0 ? first - 1 : 0;
        last = std::min(static_cast<size_t>(hi - s.begin()) + 1, s.size());
      }
      for (size_t i = first; i < last; ++i) {
        const bool inside = s[i].t >= a && s[i].t <= b;
        const bool brackets = (i + 1 < s.size() && s[i].t < a && s[i + 1].t >= a) || (s[i].t > b && i > 0 && s[i - 1].t <= b);
        if (!inside && !brackets) continue;
        if (!f) f = s[i].f;
        else Widen(*f, s[i].f);
      }
      part.then = f ? f : std::optional<Footprint>(s.back().f);
    }
    out.push_back(part);
  }
  return out;
}

float Autopilot::ChooseLane(engine::World& world, engine::Vec3 leader, float lookAhead, float currentTarget,
                           bool contrary, const KineticWatch* watch) {
  std::vector<Thing> things = ReadAhead(world, leader, lookAhead, watch);
  if (watch) {
    const game::PlayerMovement* pm = game::PlayerMovement::instance.Get();
    const float speed = pm ? pm->speed : 4.2f;
    for (const KineticWatch::Part& p : watch->Ahead(world, leader.z, leader.z + lookAhead, speed, kKineticSlack)) {
      // A part above the figures' heads or under the track surface passes them by.
      if (!p.then || p.then->minY > kFigureHeight || p.then->maxY < 0.0f) continue;
      things.push_back({0.5f * (p.then->minX + p.then->maxX), 0.5f * (p.then->maxX - p.then->minX),
                        std::max(p.now.minZ - leader.z, 0.0f), -100.0f});
    }
  }
  if (contrary)
    for (Thing& t : things) t.value = -t.value;
  // What each thing adds to a lane it overlaps and how far it reaches do not depend on the lane:
  // worked out once, the same operations on the same values as inside the scan.
  struct Weighed {
    float x, reach, weight;
  };
  std::vector<Weighed> weighed;
  weighed.reserve(things.size());
  for (const Thing& t : things)
    weighed.push_back({t.x, t.halfWidth + kFigureHalfWidth, t.value / (1.0f + 0.25f * std::max(t.dz, 0.0f))});
  float bestX = currentTarget;
  float bestScore = -1e30f;
  for (float x = -kTrackHalfWidth; x <= kTrackHalfWidth + 1e-4f; x += kLaneStep) {
    float score = 0.0f;
    for (const Weighed& t : weighed) {
      const float overlap = t.reach - std::abs(x - t.x);
      if (overlap <= 0.0f) continue;
      score += t.weight;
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
  out.push_back({engine::InputEvent::Kind::PointerDown, 0, at, engine::KeyCode::None});
  finger_ = at;
  pendingUp_ = true;
}

void Autopilot::Release(std::vector<engine::InputEvent>& out) {
  out.push_back({engine::InputEvent::Kind::PointerUp, 0, finger_, engine::KeyCode::None});
  fingerDown_ = false;
}

namespace {
// The whole chain stands in the level-end colour areas: a person lets go and watches the fight.
bool ChainSorted() {
  const game::StackingManager* sm = game::StackingManager::instance.Get();
  if (!sm || sm->myStackList.empty()) return false;
  const engine::GameObject* last = sm->myStackList.back().Get();
  const auto* pb = last ? last->GetComponent<game::PlacementBehaviour>() : nullptr;
  return pb && pb->isEnteredLevelEndColorArea;
}
}  // namespace

void Autopilot::Steer(double dt, std::vector<engine::InputEvent>& out) {
  if (ChainSorted()) {
    if (fingerDown_) Release(out);
    return;
  }
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  // The finger stays down the whole run: hold-to-run, the level-end run and the tower need it.
  if (!fingerDown_) {
    finger_ = {w * 0.5f, h * 0.3f};
    out.push_back({engine::InputEvent::Kind::PointerDown, 0, finger_, engine::KeyCode::None});
    fingerDown_ = true;
    return;
  }
  engine::GameObject* leader = Steered();
  if (!leader) return;
  const engine::Vec3 pos = leader->transform().position();
  const float target = ChooseLane(engine::World::Current(), pos, options_.lookAhead, lastTarget_.value_or(pos.x),
                                  options_.contrary, &watch_);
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
    out.push_back({engine::InputEvent::Kind::PointerDown, 0, finger_, engine::KeyCode::None});
    fingerDown_ = true;
    return;
  }
  finger_.x = nx;
  out.push_back({engine::InputEvent::Kind::PointerMove, 0, finger_, engine::KeyCode::None});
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

// Taps a control once it is on screen at full size (it may grow from nothing) and nothing covers it.
bool Autopilot::TapControl(const engine::Button& b, double now, std::vector<engine::InputEvent>& out) {
  if (!b.enabled() || !b.interactable || !b.gameObject().activeInHierarchy()) return false;
  const engine::Vec3 s = b.transform().localScale();
  if (s.x < 0.95f || s.y < 0.95f) return false;
  const auto* rect = b.GetComponent<engine::RectTransform>();
  if (!rect) return false;
  const engine::ScreenRect screen{{0.0f, 0.0f},
                                  {static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())}};
  const engine::Vec2 at = rect->screenRect().center();
  if (!screen.Contains(at) || engine::EventSystem::ControlAt(at) != &b.gameObject()) return false;
  Tap(at, out);
  waitUntil_ = now + 1.0;
  return true;
}

// The multiplier bar: a player who can watch a video takes the money, otherwise says no thanks.
bool Autopilot::TapMultiplierBar(double now, std::vector<engine::InputEvent>& out) {
  const game::LuckyWheelManager* bar = game::LuckyWheelManager::instance.Get();
  if (!bar || !bar->gameObject().activeInHierarchy() || bar->waitingForVideo()) return false;
  // Asked once a bar, as a player glances at the offer, not on every frame; its buttons pop in
  // first, so a player waits for them to stand still.
  if (barAsked_ != bar->id()) {
    barAsked_ = bar->id();
    barSeenAt_ = now;
    barVideo_ = services::TavrinAdvertisementManager::Instance().isRewardedVideoAvailable();
  }
  if (now < barSeenAt_ + kSettleSeconds) return false;
  if (fingerDown_) {
    // A lift and a new press in one frame read as no tap: lift now, tap at the next poll.
    Release(out);
    return true;
  }
  const char* wanted = barVideo_ ? "LuckyWheelRequestRewarded" : "NoThanksPressed";
  for (engine::Button* b : engine::World::Current().FindObjectsOfType<engine::Button>()) {
    const bool binds = std::any_of(b->onClick.begin(), b->onClick.end(),
                                   [&](const std::string& entry) { return entry.ends_with(wanted); });
    if (!binds || !TapControl(*b, now, out)) continue;
    barVideo_ = false;  // a video that did not pay is not asked for again: next comes no thanks
    return true;
  }
  return false;
}

// After a lost fight the stat panel's attack and defence buttons stay up: a player who can watch
// videos raises the weaker of the two, twice a loss, before trying again.
bool Autopilot::BuyFightUpgrades(double now, std::vector<engine::InputEvent>& out) {
  constexpr int kUpgradesPerLoss = 2;
  const game::GameManager* gm = game::GameManager::instance.Get();
  const game::LevelEndIncrementalButtonManager* group = game::LevelEndIncrementalButtonManager::instance.Get();
  if (!gm || !group || gm->result != game::GameManager::Result::Failed) return false;
  services::TavrinAdvertisementManager& ads = services::TavrinAdvertisementManager::Instance();
  if (ads.isShowingAd()) return true;  // the video of the last press is still playing
  if (upgradesFor_ != gm->id()) {
    upgradesFor_ = gm->id();
    upgradesBought_ = 0;
  }
  if (upgradesBought_ >= kUpgradesPerLoss || !ads.isRewardedVideoAvailable()) return false;
  const game::IncrementalButtonBehaviour* weakest = nullptr;
  const engine::Button* press = nullptr;
  for (const auto& h : group->Buttons) {
    const game::IncrementalButtonBehaviour* b = h.Get();
    if (!b || (b->btnType != game::IncrementalButtonBehaviour::ButtonType::AttackLevelButton &&
               b->btnType != game::IncrementalButtonBehaviour::ButtonType::DefenceLevelButton))
      continue;
    const engine::Button* button = b->gameObject().GetComponent<engine::Button>();
    if (!button || !b->gameObject().activeInHierarchy()) continue;
    if (!weakest || b->CurrentLevel() < weakest->CurrentLevel()) {
      weakest = b;
      press = button;
    }
  }
  if (!press) return false;
  if (fingerDown_) {
    Release(out);  // a lift and a new press in one frame read as no tap
    return true;
  }
  if (!TapControl(*press, now, out)) return false;
  ++upgradesBought_;
  return true;
}

// After the fight the level-end group offers NEXT on a win and TRY AGAIN on a loss.
bool Autopilot::TapFightButton(double now, std::vector<engine::InputEvent>& out) {
  const game::LevelEndIncrementalButtonManager* group = game::LevelEndIncrementalButtonManager::instance.Get();
  if (!group) return false;
  for (const engine::Handle<engine::GameObject>& h : {group->MyNextButton, group->TryAgainButton}) {
    engine::GameObject* button = h.Get();
    if (!button || !button->activeInHierarchy()) continue;
    if (auto* rect = button->GetComponent<engine::RectTransform>()) {
      Tap(rect->screenRect().center(), out);
      waitUntil_ = now + 1.0;
      return true;
    }
  }
  return false;
}


// ---- the idle city ----

namespace {
constexpr double kMergeSettle = 2.0;     // the stack jumps into the big figure first
constexpr float kArrive = 0.25f;         // close enough to an area's centre to stand and pay
constexpr float kWaypoint = 0.3f;
constexpr float kCityHalfWidth = 7.5f;  // how far sideways a detour may look

// An area a person sees taking money: its place and its price.
struct OpenArea {
  engine::Component* area;
  engine::Vec3 at;
  int32_t price;
};

template <class T>
void CollectOpen(engine::World& world, std::vector<OpenArea>& out) {
  for (T* a : world.FindObjectsOfType<T>())
    if (a->enabled() && !a->isUpgrade && !a->maxSpend && a->requiredMoney > 0)
      out.push_back({a, a->transform().position(), a->requiredMoney});
}

bool StillOpen(const engine::Component* c) {
  if (!c || !c->isActiveAndEnabled()) return false;
  if (auto* a = dynamic_cast<const game::SpendAreaBehaviour*>(c)) return !a->isUpgrade && !a->maxSpend;
  if (auto* a = dynamic_cast<const game::EnviromentSpendArea*>(c)) return !a->isUpgrade && !a->maxSpend;
  return false;
}

// Is the straight walk from a to b free of solid things for a body of this half width?
bool WalkClear(engine::Vec3 a, engine::Vec3 b, float half) {
  engine::Vec3 d = b - a;
  d.y = 0.0f;
  const float len = glm::length(d);
  if (len < 1e-3f) return true;
  const engine::Vec3 dir = d / len;
  const engine::Vec3 side(dir.z, 0.0f, -dir.x);
  for (float o : {-half, 0.0f, half}) {
    const engine::Vec3 from = engine::Vec3(a.x, 0.5f, a.z) + side * o;
    if (engine::Raycast(from, dir, len + half, false)) return false;
  }
  return true;
}

// Distance on the ground plane: the city figure walks, so height does not count.
float FlatDistance(engine::Vec3 a, engine::Vec3 b) { return glm::length(engine::Vec2(a.x - b.x, a.z - b.z)); }

// Straight there, or the shortest way round with one sideways lane.
std::vector<engine::Vec3> PlanWalk(engine::Vec3 from, engine::Vec3 to, float half) {
  if (WalkClear(from, to, half)) return {to};
  std::vector<engine::Vec3> best;
  float bestLen = 1e30f;
  for (float x = -kCityHalfWidth; x <= kCityHalfWidth + 1e-4f; x += 0.25f) {
    const engine::Vec3 w1(x, from.y, from.z), w2(x, from.y, to.z);
    const float len = std::abs(x - from.x) + std::abs(to.z - from.z) + std::abs(to.x - x);
    if (len >= bestLen) continue;
    if (WalkClear(from, w1, half) && WalkClear(w1, w2, half) && WalkClear(w2, to, half)) {
      best = {w1, w2, to};
      bestLen = len;
    }
  }
  if (best.empty()) best = {to};
  return best;
}

float BodyHalfWidth(const engine::GameObject& figure) {
  float half = 0.3f;
  for (const engine::Collider* c : figure.GetComponents<engine::Collider>())
    if (c->enabled() && !c->isTrigger) half = std::max(half, std::max(c->bounds().extents.x, c->bounds().extents.z));
  return half + 0.08f;
}

// The city's Done button once it is up, at full size and not covered.
engine::GameObject* ShownDoneButton(const game::StackingManager& sm) {
  for (const engine::Handle<engine::GameObject>& h : {sm.greenDoneButton, sm.doneButton}) {
    engine::GameObject* b = h.Get();
    if (!b || !b->activeInHierarchy()) continue;
    const engine::Vec3 s = b->transform().localScale();
    const auto* rect = b->GetComponent<engine::RectTransform>();
    if (s.x < 0.95f || s.y < 0.95f || !rect) continue;
    if (engine::EventSystem::ControlAt(rect->screenRect().center()) != b) continue;
    return b;
  }
  return nullptr;
}
}  // namespace

void Autopilot::WalkTowards(engine::Vec3 from, engine::Vec3 to, std::vector<engine::InputEvent>& out) {
  const game::IdleMovement* figure = game::IdleMovement::instance.Get();
  const engine::FloatingJoystick* stick = figure ? figure->joystick.Get() : nullptr;
  if (!stick || !stick->isActiveAndEnabled()) return;
  if (!fingerDown_) {
    // A finger goes down; the joystick appears under it and the drag starts next frame.
    stickAnchor_ = {static_cast<float>(engine::Screen::width()) * 0.5f, static_cast<float>(engine::Screen::height()) * 0.3f};
    finger_ = stickAnchor_;
    out.push_back({engine::InputEvent::Kind::PointerDown, 0, finger_, engine::KeyCode::None});
    fingerDown_ = true;
    return;
  }
  engine::Vec2 d(to.x - from.x, to.z - from.z);
  const float dist = glm::length(d);
  if (dist < 1e-4f) return;
  const engine::Canvas* canvas = stick->GetComponentInParent<engine::Canvas>();
  const float full = stick->radius * (canvas ? canvas->scaleFactor() : 1.0f);
  // Full deflection far away, a gentler push close by so it stops inside the area.
  const float push = std::clamp(dist / 0.8f, 0.3f, 1.0f);
  const engine::Vec2 next = stickAnchor_ + d / dist * (push * full);
  if (glm::length(next - finger_) < 0.5f) return;
  finger_ = next;
  out.push_back({engine::InputEvent::Kind::PointerMove, 0, finger_, engine::KeyCode::None});
}

void Autopilot::FollowRoute(double now, const game::IdleMovement& figure, engine::Vec3 goal,
                            std::vector<engine::InputEvent>& out) {
  const engine::Vec3 at = figure.transform().position();
  if (route_.empty() || now >= replanAt_) {
    // Off course (bumped, or the figure shrank): plan again from here, once a second.
    route_ = PlanWalk(at, goal, BodyHalfWidth(figure.gameObject()));
    replanAt_ = now + 1.0;
  }
  while (route_.size() > 1 && FlatDistance(at, route_.front()) < kWaypoint) route_.erase(route_.begin());
  WalkTowards(at, route_.front(), out);
}

namespace {
// A screen button a person can see and tap, or null.
engine::GameObject* TappableButton(engine::GameObject* b) {
  if (!b || !b->activeInHierarchy()) return nullptr;
  const auto* rect = b->GetComponent<engine::RectTransform>();
  if (!rect || engine::EventSystem::ControlAt(rect->screenRect().center()) != b) return nullptr;
  return b;
}

engine::GameObject* WheelButton(const game::LuckywheelBehaviour& wheel, const char* name) {
  engine::GameObject* canvas = wheel.RewardCanvas.Get();
  engine::Transform* t = canvas ? canvas->transform().Find(name) : nullptr;
  return t ? TappableButton(&t->gameObject()) : nullptr;
}
}  // namespace

// Before paying: one pet claim and one spin of the wheel, so a headless run shows both.
bool Autopilot::CityOffers(double now, std::vector<engine::InputEvent>& out) {
  engine::World& world = engine::World::Current();
  if (!petTried_) {
    petTried_ = true;
    for (game::RandomPetRewardSystem* pets : world.FindObjectsOfType<game::RandomPetRewardSystem>())
      if (engine::GameObject* b = TappableButton(&pets->gameObject())) {
        if (fingerDown_) Release(out);
        Tap(b->GetComponent<engine::RectTransform>()->screenRect().center(), out);
        waitUntil_ = now + 1.6;  // the video, then the lottery's flicker
        return true;
      }
  }
  if (CityBus(now, out)) return true;
  game::LuckywheelBehaviour* wheel = game::LuckywheelBehaviour::instance.Get();
  if (!wheel || wheelStep_ >= 3) return false;
  if (wheel->inFocus()) {
    if (fingerDown_) {
      Release(out);
      return true;
    }
    if (wheelStep_ < 2) {
      if (engine::GameObject* b = WheelButton(*wheel, "SpinButton")) {
        Tap(b->GetComponent<engine::RectTransform>()->screenRect().center(), out);
        wheelStep_ = 2;
        wheelTapAt_ = now;
      }
      return true;
    }
    // No video came: let the wheel go.
    if (now - wheelTapAt_ > 2.5)
      if (engine::GameObject* b = WheelButton(*wheel, "NoThanks")) {
        Tap(b->GetComponent<engine::RectTransform>()->screenRect().center(), out);
        wheelStep_ = 3;
      }
    return true;
  }
  if (wheelStep_ == 2) {
    wheelStep_ = 3;  // paid and put back
    return false;
  }
  game::IdleMovement* figure = game::IdleMovement::instance.Get();
  const engine::Vec3 goal = wheel->transform().position();
  if (wheelStep_ == 0) {
    wheelStep_ = 1;
    route_.clear();  // a fresh plan from here
  }
  FollowRoute(now, *figure, goal, out);
  return true;
}

bool Autopilot::CityBus(double now, std::vector<engine::InputEvent>& out) {
  constexpr double kGiveUp = 15.0, kFull = 2.5;  // the bus counts every 0.6 s once parked (1.6 s)
  const game::BusBehaviour* bus = game::BusBehaviour::instance.Get();
  const engine::GameObject* body = bus ? bus->Bus.Get() : nullptr;
  if (!body || busStep_ >= 3) return false;
  const game::TriggerRelay* stop = nullptr;
  for (const game::TriggerRelay* r : engine::World::Current().FindObjectsOfType<game::TriggerRelay>())
    if (r->target.Get() == bus && r->operation == "StartBus") stop = r;
  if (busStep_ == 0) {
    busStep_ = 1;
    busSeenAt_ = now;
    route_.clear();
  }
  if (body->activeSelf()) {
    // Started: watch from the stop while it still counts.
    if (busStep_ == 1 || bus->Xnumber != busSeen_) {
      busStep_ = 2;
      busSeen_ = bus->Xnumber;
      busSeenAt_ = now;
    }
    if (now - busSeenAt_ > kFull) {
      busStep_ = 3;
      return false;
    }
  } else if (!stop || now - busSeenAt_ > kGiveUp) {
    busStep_ = 3;
    return false;
  }
  game::IdleMovement* figure = game::IdleMovement::instance.Get();
  const engine::Vec3 at = figure->transform().position();
  if (!stop || FlatDistance(at, stop->transform().position()) < kArrive) {
    if (fingerDown_) Release(out);
    return true;
  }
  FollowRoute(now, *figure, stop->transform().position(), out);
  return true;
}

bool Autopilot::PlayCity(double now, std::vector<engine::InputEvent>& out) {
  game::IdleMovement* figure = game::IdleMovement::instance.Get();
  game::StackingManager* sm = game::StackingManager::instance.Get();
  if (!figure || !sm) return false;
  if (citySince_ < 0.0) {
    citySince_ = now;
    if (fingerDown_) Release(out);
    return true;
  }
  if (now - citySince_ < kMergeSettle) return true;
  if (CityOffers(now, out)) return true;
  engine::World& world = engine::World::Current();
  const engine::Vec3 at = figure->transform().position();

  engine::Component* area = cityArea_.Get();
  if (area && (!StillOpen(area) || sm->colorMoney < 1.0f)) area = nullptr;
  if (!area && sm->colorMoney >= 1.0f) {
    // The cheapest area still taking money, the nearest of equals.
    std::vector<OpenArea> open;
    CollectOpen<game::SpendAreaBehaviour>(world, open);
    CollectOpen<game::EnviromentSpendArea>(world, open);
    const OpenArea* best = nullptr;
    for (const OpenArea& o : open) {
      if (!best || o.price < best->price ||
          (o.price == best->price && glm::length(o.at - at) < glm::length(best->at - at)))
        best = &o;
    }
    if (best) {
      area = best->area;
      route_ = PlanWalk(at, best->at, BodyHalfWidth(figure->gameObject()));
      replanAt_ = now + 1.0;
    }
  }
  cityArea_ = engine::Handle<engine::Component>::From(area);
  if (!area) {
    // Nothing left to pay for: let go and press Done once it is up.
    if (fingerDown_) {
      Release(out);
      return true;
    }
    if (engine::GameObject* done = ShownDoneButton(*sm)) {
      Tap(done->GetComponent<engine::RectTransform>()->screenRect().center(), out);
      waitUntil_ = now + 1.0;
    }
    return true;
  }
  const engine::Vec3 goal = area->transform().position();
  if (FlatDistance(at, goal) < kArrive) {
    // Standing still in the area pays; a person just waits with the finger up.
    route_.clear();
    if (fingerDown_) Release(out);
    return true;
  }
  FollowRoute(now, *figure, goal, out);
  return true;
}

void Autopilot::Poll(double now, std::vector<engine::InputEvent>& out) {
  const double dt = lastPoll_ < 0.0 ? 1.0 / 60.0 : now - lastPoll_;
  lastPoll_ = now;
  if (pendingUp_) {
    out.push_back({engine::InputEvent::Kind::PointerUp, 0, finger_, engine::KeyCode::None});
    pendingUp_ = false;
    fingerDown_ = false;
    return;
  }
  if (!engine::World::HasCurrent()) return;
  engine::World& world = engine::World::Current();
  game::GameManager* gm = game::GameManager::instance.Get();
  if (!gm) return;
  if (sceneKey_ != gm->id()) {
    // A new level: let it settle before the first tap.
    sceneKey_ = gm->id();
    waitUntil_ = now + 0.5;
    if (fingerDown_) Release(out);
    lastTarget_.reset();
    watch_.Clear();
    citySince_ = -1.0;
    cityArea_ = {};
    route_.clear();
    petTried_ = false;
    wheelStep_ = 0;
    busStep_ = 0;
    return;
  }
  watch_.Observe(world, now);
  if (now < waitUntil_) return;
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  if (gm->isPlaying) {
    if (PlayCity(now, out)) return;
    if (TapLevelEndClaim(now, out) || TapFightButton(now, out)) return;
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
      out.push_back({engine::InputEvent::Kind::PointerDown, 0, finger_, engine::KeyCode::None});
      fingerDown_ = true;
    }
    return;
  }
  if (TapMultiplierBar(now, out)) return;
  if (BuyFightUpgrades(now, out)) return;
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
