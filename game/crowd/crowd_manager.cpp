#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/effects.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/sound.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/crowd_elements.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/stacking_manager.h"
#include "game/track/kinetic_props.h"

namespace game {

using engine::GameObject;
using engine::Handle;

engine::Handle<CrowdManager> CrowdManager::instance;

namespace {
std::vector<Handle<GameObject>> StackCopy() {
  StackingManager* sm = StackingManager::instance.Get();
  return sm ? sm->myStackList : std::vector<Handle<GameObject>>{};
}

void SetKinematic(GameObject& g, bool on) {
  if (auto* rb = g.GetComponent<engine::Rigidbody>()) rb->isKinematic = on;
}

PlacementBehaviour* Placement(GameObject& g) { return g.GetComponent<PlacementBehaviour>(); }

void FailTheLevel() {
  if (GameManager* gm = GameManager::instance.Get()) gm->FailLevel();
}

}  // namespace

void CrowdManager::Describe(engine::TypeBuilder<CrowdManager>& t) {
  t.Field("isLevelEndHaptic", &CrowdManager::isLevelEndHaptic);
  t.Field("lastSpineArea", &CrowdManager::lastSpineArea);
  t.Field("chest", &CrowdManager::chest);
  t.Operation("RemoveColoredStacks", &CrowdManager::RemoveColoredStacksByHandle);
}

void CrowdManager::Awake() { engine::RegisterInstance(instance, this); }

void CrowdManager::Start() {
  isLevelEndHaptic = true;
  JoinStackPairGroup(gameObject());
  FollowCentre();
}

void CrowdManager::LateUpdate() { FollowCentre(); }

void CrowdManager::FollowCentre() {
  if (atLevelEnd_) return;
  const auto centre = Handle<GameObject>::From(&gameObject());
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->mainCharacter = centre;
  if (CameraFollow* cam = CameraFollow::instance.Get()) cam->target = centre;
}

void CrowdManager::SetCrowdRunning(bool on) {
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->SetEnabled(on);
  if (auto* pull = GetComponent<CrowdMovementManager>()) pull->SetEnabled(on);
}

bool CrowdManager::ColorOf(const GameObject& figure, colors& out) {
  const auto* c = figure.GetComponent<CrowdStackBehaviour>();
  if (!c) return false;
  out = c->Color;
  return true;
}

void CrowdManager::OnTriggerEnter(engine::Collider& other) {
  if (other.CompareTag("PickerSpline")) {
    lastSpineArea = Handle<PickerSpineArea>::From(other.GetComponent<PickerSpineArea>());
  } else if (other.CompareTag("GATE")) {
    if (auto* door = other.GetComponent<DoorBehaviour>()) DoorAction(*door);
  } else if (other.CompareTag("CrowdColorArea")) {
    StartRoutine(StartPlaceAction(Handle<engine::Collider>::From(&other)));
  } else if (other.CompareTag("LevelEnd")) {
    other.SetEnabled(false);
    SetCrowdRunning(false);
    atLevelEnd_ = true;
    StartRoutine(LevelEndStickmanFall(Handle<GameObject>::From(&other.gameObject())));
  }
}

void CrowdManager::DoorAction(DoorBehaviour& door) {
  engine::Haptics::Play(engine::HapticType::HeavyImpact);
  const colors c = door.gateColor;
  const int32_t n = door.number;
  const auto copy = StackCopy();
  std::vector<GameObject*> ofColor;
  for (const auto& h : copy) {
    colors fc{};
    if (GameObject* g = h.Get(); g && ColorOf(*g, fc) && fc == c) ofColor.push_back(g);
  }
  const auto k = static_cast<int64_t>(ofColor.size());
  const bool gives = door.mathType == mathType::Add || door.mathType == mathType::Multiply;
  PlaySound(gives ? sounds::kGatePlus : sounds::kGateMinus);
  switch (door.mathType) {
    case mathType::Add:
      CreateColoredStacks(n, door.stackmanColor, c);
      break;
    case mathType::Substract:
      for (int64_t r = 0; r < std::min<int64_t>(n, k); ++r) RemoveColoredStacks(ofColor[static_cast<size_t>(r)]);
      break;
    case mathType::Multiply: {
      // In 64 bits: a large door number times the crowd must not wrap into a removal.
      const int64_t more = k * (static_cast<int64_t>(n) - 1);
      if (more > 0)
        CreateColoredStacks(static_cast<int32_t>(std::min<int64_t>(more, std::numeric_limits<int32_t>::max())),
                            door.stackmanColor, c);
      break;
    }
    case mathType::Divide: {
      if (n < 1) break;  // no division by zero or by a negative number: the figures stay
      const int64_t q = k / n;
      for (int64_t i = 0; i < k - q; ++i) RemoveColoredStacks(ofColor[static_cast<size_t>(i)]);
      break;
    }
  }
  door.CloseGate();
}

void CrowdManager::CreateColoredStacks(int32_t amount, const engine::MaterialPtr& stackManColor, colors enumColor) {
  StackingManager* sm = StackingManager::instance.Get();
  if (!sm) return;
  GameObject* prototype =
      sm->stackManPrefab.empty() ? nullptr : engine::Resources::Of(world()).Load(sm->stackManPrefab.path);
  GameObject* last = nullptr;
  for (auto it = sm->myStackList.rbegin(); it != sm->myStackList.rend() && !last; ++it) last = it->Get();
  // New figures appear next to the last one; without a figure or a template there is nowhere to start.
  if (prototype && last) {
    engine::Random& rng = world().random();
    for (int32_t i = 0; i < amount; ++i) {
      const float dx = rng.Range(-0.5f, 0.5f);
      const float dz = rng.Range(-0.5f, 0.5f);
      const engine::Vec3 p = last->transform().position();
      GameObject* fig = world().Instantiate(*prototype, engine::Vec3(p.x + dx, p.y, p.z + dz),
                                            prototype->transform().rotation());
      fig->transform().SetParent(last->transform().parent(), true);
      if (auto* mesh = fig->GetComponentInChildren<engine::SkinnedMeshRenderer>(true))
        mesh->SetSharedMaterial(stackManColor);
      // A template that already carries a colour gets it replaced, not a second one beside it.
      auto* colour = fig->GetComponent<CrowdStackBehaviour>();
      if (!colour) colour = fig->AddComponent<CrowdStackBehaviour>();
      colour->Color = enumColor;
      engine::Squash(*fig);
    }
  }
  sm->CreateListAgain();
  FollowCentre();
}

void CrowdManager::RemoveColoredStacks(GameObject* killedObj) {
  StackingManager* sm = StackingManager::instance.Get();
  if (!sm || !killedObj) return;
  const auto h = Handle<GameObject>::From(killedObj);
  if (auto it = std::find(sm->myStackList.begin(), sm->myStackList.end(), h); it != sm->myStackList.end())
    sm->myStackList.erase(it);
  world().Destroy(killedObj);
  const bool anyLeft = std::any_of(sm->myStackList.begin(), sm->myStackList.end(),
                                   [](const Handle<GameObject>& f) { return f.Get() != nullptr; });
  if (!anyLeft) FailTheLevel();
}

void CrowdManager::RemoveColoredStacksByHandle(Handle<GameObject> killedObj) { RemoveColoredStacks(killedObj.Get()); }

void CrowdManager::ReportSpine(bool success) {
  PickerSpineArea* spine = lastSpineArea.Get();
  if (!spine) return;
  if (success) spine->StartSpineSuccess();
  else spine->StartSpineFail();
}

engine::Routine CrowdManager::StartPlaceAction(Handle<engine::Collider> other) {
  counter = 0;
  SetCrowdRunning(false);
  for (const auto& h : StackCopy())
    if (GameObject* g = h.Get()) SetKinematic(*g, true);
  dummy = StackCopy();
  colorAreasList.clear();
  if (engine::Collider* zone = other.Get())
    for (CrowdColorAreaBehaviour* a : zone->gameObject().GetComponentsInChildren<CrowdColorAreaBehaviour>())
      colorAreasList.push_back(Handle<CrowdColorAreaBehaviour>::From(a));
  for (const auto& h : StackCopy())
    if (GameObject* g = h.Get())
      if (auto* pb = Placement(*g)) pb->SetAnimToWaitingIdle();

  engine::Random& rng = world().random();
  for (const auto& areaHandle : colorAreasList) {
    colorArea = areaHandle;
    CrowdColorAreaBehaviour* area = colorArea.Get();
    if (!area) continue;
    requiredNumber = area->myNumber;
    for (const auto& h : dummy) {
      GameObject* fig = h.Get();
      area = colorArea.Get();
      colors fc{};
      if (!fig || !area || !ColorOf(*fig, fc) || fc != area->myColor || requiredNumber < 1) continue;
      const float rx = rng.Range(-0.3f, 0.3f);
      const float rz = rng.Range(-1.4f, 0.0f);
      if (auto* pb = Placement(*fig)) pb->SetAnimToRun();
      engine::Haptics::Play(engine::HapticType::SoftImpact);
      const engine::Vec3 a = area->transform().position();
      engine::DoMove(fig->transform(), engine::Vec3(a.x + rx, a.y, a.z + rz), 1.2f).OnComplete([h] {
        if (GameObject* g = h.Get())
          if (auto* pb = Placement(*g)) pb->SetAnimToIdle();
      });
      fig->transform().SetParent(&area->transform(), true);
      area->UpdateText();
      fig->SetTag("Untagged");
      if (StackingManager* sm = StackingManager::instance.Get())
        if (auto it = std::find(sm->myStackList.begin(), sm->myStackList.end(), h); it != sm->myStackList.end())
          sm->myStackList.erase(it);
      if (auto* mesh = fig->GetComponentInChildren<engine::SkinnedMeshRenderer>(true))
        engine::DoFloat(mesh->material(), "_Outline", 0.0f, 2.0f);
      --requiredNumber;
      co_await engine::NextFrame();
    }
    if (requiredNumber >= 1) {
      FailTheLevel();
      ReportSpine(false);
    } else {
      ++counter;
    }
  }
  if (counter != 2) co_return;
  engine::Log("SUCCESS");
  ReportSpine(true);
  co_await engine::WaitSeconds(1.4f);
  for (const auto& h : StackCopy())
    if (GameObject* g = h.Get()) {
      if (auto* pb = Placement(*g)) pb->SetAnimToRun();
      SetKinematic(*g, false);
    }
  SetCrowdRunning(true);
  const float sides[2] = {-2.0f, 2.0f};
  for (size_t i = 0; i < colorAreasList.size() && i < 2; ++i)
    if (CrowdColorAreaBehaviour* a = colorAreasList[i].Get()) engine::DoMoveX(a->transform(), sides[i], 1.0f);
  for (const auto& h : colorAreasList)
    if (CrowdColorAreaBehaviour* a = h.Get())
      if (engine::TextMesh* label = a->myText.Get()) FadeTextMesh(*label, 0.3f);
}

// ---- CrowdMovementManager ----

namespace {
// Figures have no solid bodies (one Bullet body per figure is far too slow for a crowd), so the
// pull alone would draw them into one point. Where the pull would take two figures closer than the
// spacing, both are moved apart, and the velocity becomes what reaches the corrected spot.
constexpr float kSpacing = 0.24f;
constexpr int kIterations = 6;
// At or beyond this squared distance a pair is surely kSpacing apart, so its root is not needed.
constexpr float kApartSquared = static_cast<float>(static_cast<double>(kSpacing) * kSpacing * (1.0 + 1e-6));
// A crowd spread over more cells than this per figure is gridded sparsely.
constexpr size_t kDenseCellsPerFigure = 8;

uint64_t CellKey(int32_t x, int32_t z) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}
// Clamped, so a figure flung far away (or a NaN) cannot overflow a cell index.
int32_t CellOf(float v) {
  float c = std::floor(v / kSpacing);
  if (!(c >= -1.0e9f)) c = -1.0e9f;
  if (c > 1.0e9f) c = 1.0e9f;
  return static_cast<int32_t>(c);
}
}  // namespace

void CrowdMovementManager::Describe(engine::TypeBuilder<CrowdMovementManager>&) {}

engine::Rigidbody* CrowdMovementManager::BodyOf(size_t k, const Handle<GameObject>& h, GameObject& g) {
  if (k >= members_.size()) members_.resize(k + 1);
  Member& m = members_[k];
  // The first live body of the figure, as a component search would find it.
  if (m.figure == h)
    if (engine::Rigidbody* rb = m.body.Get(); rb && !rb->isDestroying()) return rb;
  engine::Rigidbody* rb = g.GetComponent<engine::Rigidbody>();
  m.figure = h;
  m.body = Handle<engine::Rigidbody>::From(rb);
  return rb;
}

void CrowdMovementManager::FixedUpdate() {
  StackingManager* sm = StackingManager::instance.Get();
  if (!sm) return;
  const float dt = world().time().fixedDeltaTime;
  const engine::Vec3 c = transform().position();
  rbs_.clear();
  from_.clear();
  to_.clear();
  const auto& list = sm->myStackList;
  for (size_t k = 0; k < list.size(); ++k) {
    GameObject* g = list[k].Get();
    engine::Rigidbody* rb = g ? BodyOf(k, list[k], *g) : nullptr;
    if (!rb || rb->isKinematic) continue;
    const engine::Vec3 p = g->transform().position();
    const engine::Vec3 d = c - p;
    const engine::Vec3 v = d * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * 2.0f;
    rb->SetVelocity(v);
    rbs_.push_back(rb);
    from_.push_back(p);
    to_.push_back(p + v * dt);
  }
  if (members_.size() > list.size()) members_.resize(list.size());

  FindPairs();
  if (partners_.empty()) return;
  Separate();
  for (size_t i = 0; i < rbs_.size(); ++i) rbs_[i]->SetVelocity((to_[i] - from_[i]) / dt);
}

// Neighbour pairs from a grid of spacing-sized cells on x/z, found once per step: for each figure
// in order, the figures of the 3 x 3 cells around it (by x, then z), each cell in list order.
void CrowdMovementManager::FindPairs() {
  const auto n = static_cast<uint32_t>(to_.size());
  cellX_.resize(n);
  cellZ_.resize(n);
  partners_.clear();
  partnerStart_.assign(n + 1, 0);
  if (n == 0) return;
  int32_t minX = std::numeric_limits<int32_t>::max(), maxX = std::numeric_limits<int32_t>::min();
  int32_t minZ = minX, maxZ = maxX;
  for (uint32_t i = 0; i < n; ++i) {
    cellX_[i] = CellOf(to_[i].x);
    cellZ_[i] = CellOf(to_[i].z);
    minX = std::min(minX, cellX_[i]);
    maxX = std::max(maxX, cellX_[i]);
    minZ = std::min(minZ, cellZ_[i]);
    maxZ = std::max(maxZ, cellZ_[i]);
  }
  const int64_t w = static_cast<int64_t>(maxX) - minX + 1;
  const int64_t h = static_cast<int64_t>(maxZ) - minZ + 1;
  const auto denseLimit = static_cast<int64_t>(kDenseCellsPerFigure * n + 64);
  if (w <= denseLimit && h <= denseLimit && w * h <= denseLimit) {
    // Counting sort into a dense grid; filling in list order keeps each cell in list order.
    const auto cells = static_cast<size_t>(w * h);
    cellStart_.assign(cells + 1, 0);
    auto cellIndex = [&](int32_t x, int32_t z) {
      return static_cast<size_t>((static_cast<int64_t>(x) - minX) * h + (static_cast<int64_t>(z) - minZ));
    };
    for (uint32_t i = 0; i < n; ++i) ++cellStart_[cellIndex(cellX_[i], cellZ_[i]) + 1];
    for (size_t k = 0; k < cells; ++k) cellStart_[k + 1] += cellStart_[k];
    cellFigures_.resize(n);
    for (uint32_t i = 0; i < n; ++i) cellFigures_[cellStart_[cellIndex(cellX_[i], cellZ_[i])]++] = i;
    // The fill moved each start to its cell's end; shift back.
    for (size_t k = cells; k > 0; --k) cellStart_[k] = cellStart_[k - 1];
    cellStart_[0] = 0;
    for (uint32_t i = 0; i < n; ++i) {
      partnerStart_[i] = static_cast<uint32_t>(partners_.size());
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t x = cellX_[i] + dx;
        if (x < minX || x > maxX) continue;
        for (int32_t dz = -1; dz <= 1; ++dz) {
          const int32_t z = cellZ_[i] + dz;
          if (z < minZ || z > maxZ) continue;
          // A cell lists its figures in order: its partners of i are the tail after i.
          const size_t cell = cellIndex(x, z);
          const uint32_t* first = cellFigures_.data() + cellStart_[cell];
          const uint32_t* last = cellFigures_.data() + cellStart_[cell + 1];
          partners_.insert(partners_.end(), std::upper_bound(first, last, i), last);
        }
      }
    }
    partnerStart_[n] = static_cast<uint32_t>(partners_.size());
    return;
  }
  sparse_.clear();
  for (uint32_t i = 0; i < n; ++i) sparse_.push_back({CellKey(cellX_[i], cellZ_[i]), i});
  std::sort(sparse_.begin(), sparse_.end());
  for (uint32_t i = 0; i < n; ++i) {
    partnerStart_[i] = static_cast<uint32_t>(partners_.size());
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dz = -1; dz <= 1; ++dz) {
        const uint64_t key = CellKey(cellX_[i] + dx, cellZ_[i] + dz);
        auto it = std::lower_bound(sparse_.begin(), sparse_.end(), std::pair<uint64_t, uint32_t>{key, 0});
        for (; it != sparse_.end() && it->first == key; ++it)
          if (it->second > i) partners_.push_back(it->second);
      }
  }
  partnerStart_[n] = static_cast<uint32_t>(partners_.size());
}

// Pairs closer than the spacing are pushed apart, each pair in turn, a few rounds.
void CrowdMovementManager::Separate() {
  const auto n = static_cast<uint32_t>(to_.size());
  x_.resize(n);
  z_.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    x_[i] = to_[i].x;
    z_[i] = to_[i].z;
  }
  float* x = x_.data();
  float* z = z_.data();
  const uint32_t* partners = partners_.data();
  for (int iter = 0; iter < kIterations; ++iter) {
    bool moved = false;
    for (uint32_t a = 0; a < n; ++a) {
      const uint32_t end = partnerStart_[a + 1];
      uint32_t k = partnerStart_[a];
      if (k == end) continue;
      // Only pairs with a as their first figure move it from here on in this round: keep it at hand.
      float xa = x[a];
      float za = z[a];
      for (; k < end; ++k) {
        const uint32_t b = partners[k];
        float ax = xa - x[b];
        float az = za - z[b];
        const float d2 = ax * ax + az * az;
        if (d2 >= kApartSquared) continue;
        float dist = std::sqrt(d2);
        if (dist >= kSpacing) continue;
        if (dist < 1e-5f) {
          // Two figures in one spot part along a direction of their own.
          const float angle = static_cast<float>((a * 2654435761u) % 6283u) * 0.001f;
          ax = std::cos(angle);
          az = std::sin(angle);
          dist = 0.0f;
        } else {
          ax /= dist;
          az /= dist;
        }
        const float half = 0.5f * (kSpacing - dist);
        moved = true;
        xa += ax * half;
        za += az * half;
        x[b] -= ax * half;
        z[b] -= az * half;
      }
      x[a] = xa;
      z[a] = za;
    }
    if (!moved) break;  // nothing moved, so the next round would find the same
  }
  for (uint32_t i = 0; i < n; ++i) {
    to_[i].x = x[i];
    to_[i].z = z[i];
  }
}

}  // namespace game
