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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// pull alone would draw them into one point. Each figure's pull move is cut where it would come
// closer to another figure than the spacing, and what is left of it slides along that figure:
// the crowd packs into a round cluster at the spacing, and each figure only meets its few
// neighbours. The velocity becomes what reaches the figure's new spot.
constexpr float kSpacing = 0.24f;
constexpr float kSpacingSquared = kSpacing * kSpacing;
// A figure first looks this far for neighbours; most moves in a packed crowd end within it.
constexpr float kFirstReach = 0.25f * kSpacing;
// Figures closer than this are pushed apart before they move (new figures appear on one spot).
constexpr float kOverlapSquared = kSpacingSquared * 0.9999f;
// The grid's cell size: figures in neighbouring cells count as one group that moves together.
constexpr float kCell = kSpacing;
constexpr int kMaxContacts = 4;
constexpr int kMaxLegs = 8;
// A crowd spread over more cells than this per figure keeps a window of them, the rest in its border.
constexpr size_t kDenseCellsPerFigure = 8;

// Clamped, so a figure flung far away (or a NaN) cannot overflow a cell index. The floor is taken
// by hand, as often as the figures are binned: within the clamp a truncation is exact, and one more
// than the floor where it rounded a negative value up.
int64_t CellOf(float v) {
  const float q = v / kCell;
  if (!(q >= -1.0e9f)) return -1000000000;
  if (q > 1.0e9f) return 1000000000;
  const auto t = static_cast<int64_t>(q);
  return static_cast<float>(t) > q ? t - 1 : t;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

#if defined(__SSE2__)
// Four at a time, lane by lane the scalar loops' IEEE operations below (no fused multiply-add on
// this target, std::max as MAXPS with the zero first), so the values are the same bits.

// Which of four figures a move of `self` within `reach` of (gx, gz) may meet, as bits.
inline uint32_t NearFour(const float* xs, const float* zs, const uint32_t* figures, uint32_t self, float gx, float gz,
                         float reach) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128 r = _mm_set1_ps(reach);
  const __m128 ex = _mm_max_ps(zero, _mm_sub_ps(_mm_andnot_ps(sign, _mm_sub_ps(_mm_loadu_ps(xs), _mm_set1_ps(gx))), r));
  const __m128 ez = _mm_max_ps(zero, _mm_sub_ps(_mm_andnot_ps(sign, _mm_sub_ps(_mm_loadu_ps(zs), _mm_set1_ps(gz))), r));
  const __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ez, ez));
  const __m128 near = _mm_cmplt_ps(d2, _mm_set1_ps(kSpacingSquared));
  const __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(figures)),
                                       _mm_set1_epi32(static_cast<int>(self)));
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(same), near)));
}

// Where along the move (sx, sz) from (px, pz) four neighbours would be touched, as the leg loop.
inline void TouchFour(const float* nearX, const float* nearZ, float* touch, float px, float pz, float sx, float sz,
                      float a, float approach) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 rx = _mm_sub_ps(_mm_set1_ps(px), _mm_loadu_ps(nearX));
  const __m128 rz = _mm_sub_ps(_mm_set1_ps(pz), _mm_loadu_ps(nearZ));
  const __m128 va = _mm_set1_ps(a);
  const __m128 b = _mm_add_ps(_mm_mul_ps(rx, _mm_set1_ps(sx)), _mm_mul_ps(rz, _mm_set1_ps(sz)));
  const __m128 cc = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(rz, rz)), _mm_set1_ps(kSpacingSquared));
  const __m128 disc = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(va, cc));
  const __m128 touching = _mm_cmple_ps(cc, zero);
  const __m128 towards = _mm_cmplt_ps(b, _mm_set1_ps(approach));
  const __m128 minusB = _mm_xor_ps(b, _mm_set1_ps(-0.0f));
  const __m128 ta = _mm_andnot_ps(touching, _mm_sub_ps(minusB, _mm_sqrt_ps(_mm_max_ps(zero, disc))));
  const __m128 take = _mm_and_ps(towards, _mm_or_ps(touching, _mm_cmpgt_ps(disc, zero)));
  _mm_storeu_ps(touch, _mm_or_ps(_mm_and_ps(take, ta), _mm_andnot_ps(take, _mm_set1_ps(2.0f * a))));
}
#endif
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
  if (rbs_.size() < 2) return;

  const auto n = static_cast<uint32_t>(rbs_.size());
  x_.resize(n);
  z_.resize(n);
  wantX_.resize(n);
  wantZ_.resize(n);
  const bool sameFigures = order_.size() == n;
  if (!sameFigures) {
    order_.resize(n);
    for (uint32_t i = 0; i < n; ++i) order_[i].second = i;
  }
  for (auto& [d2, i] : order_) {
    const float ox = from_[i].x - c.x;
    const float oz = from_[i].z - c.z;
    d2 = ox * ox + oz * oz;
  }
  for (uint32_t i = 0; i < n; ++i) {
    x_[i] = from_[i].x;
    z_[i] = from_[i].z;
    wantX_[i] = to_[i].x - from_[i].x;
    wantZ_[i] = to_[i].z - from_[i].z;
  }
  // From the centre out: the inner figures move first and the outer ones close up behind them.
  // With the same figures as last step the order is nearly right, so an insertion sort is about
  // one pass; the keys are unique, so the order is the same as any sort's.
  if (sameFigures) {
    for (size_t k = 1; k < n; ++k)
      for (size_t m = k; m > 0 && order_[m] < order_[m - 1]; --m) std::swap(order_[m], order_[m - 1]);
  } else {
    std::sort(order_.begin(), order_.end());
  }
  BuildGrid(c);
  MoveTogether();
  BuildGrid(c);
  for (const auto& [d2, i] : order_) Move(i);
  for (uint32_t i = 0; i < n; ++i) {
    to_[i].x = x_[i];
    to_[i].z = z_[i];
    rbs_[i]->SetVelocity((to_[i] - from_[i]) / dt);
  }
}

// Figures near each other push each other along: each group of them (figures in touching cells of
// the grid) moves with the mean of its pulls, and only what is left of a figure's own pull is cut
// at its neighbours. A figure that meets nobody moves exactly as its own pull says.
void CrowdMovementManager::MoveTogether() {
  const auto n = static_cast<uint32_t>(x_.size());
  const size_t cells = start_.size() - 1;
  label_.assign(cells, -1);
  // Occupied cells joined with their eight neighbours: one pass over the grid joins each cell with
  // the neighbours already passed, then groups are numbered in the order of their first cell.
  root_.resize(cells);
  const uint32_t* start = start_.data();
  auto occupied = [start](size_t k) { return start[k + 1] != start[k]; };
  auto find = [this](uint32_t k) {
    while (root_[k] != k) k = root_[k] = root_[root_[k]];
    return k;
  };
  auto join = [&](uint32_t a, uint32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) root_[std::max(a, b)] = std::min(a, b);
  };
  const auto h = static_cast<size_t>(gridH_);
  for (size_t cx = 0; cx < static_cast<size_t>(gridW_); ++cx)
    for (size_t cz = 0; cz < h; ++cz) {
      const size_t k = cx * h + cz;
      if (!occupied(k)) continue;
      const auto self = static_cast<uint32_t>(k);
      root_[k] = self;
      if (cz > 0 && occupied(k - 1)) join(self, self - 1);
      if (cx == 0) continue;
      const size_t up = k - h;
      if (cz > 0 && occupied(up - 1)) join(self, static_cast<uint32_t>(up - 1));
      if (occupied(up)) join(self, static_cast<uint32_t>(up));
      if (cz + 1 < h && occupied(up + 1)) join(self, static_cast<uint32_t>(up + 1));
    }
  int32_t groups = 0;
  for (size_t k = 0; k < cells; ++k) {
    if (!occupied(k)) continue;
    const uint32_t r = find(static_cast<uint32_t>(k));
    if (label_[r] < 0) label_[r] = groups++;
    label_[k] = label_[r];
  }
  // A figure kept in a border cell from outside the grid's window is a group of its own.
  group_.resize(n);
  sumX_.assign(static_cast<size_t>(groups) + n, 0.0f);
  sumZ_.assign(static_cast<size_t>(groups) + n, 0.0f);
  count_.assign(static_cast<size_t>(groups) + n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t cx = cellX_[i] - gridX0_;  // as the grid was just built
    const int64_t cz = cellZ_[i] - gridZ0_;
    const bool inside = cx >= 0 && cx < gridW_ && cz >= 0 && cz < gridH_;
    const uint32_t g = inside ? static_cast<uint32_t>(label_[cell_[i]]) : static_cast<uint32_t>(groups) + i;
    group_[i] = g;
    sumX_[g] += wantX_[i];
    sumZ_[g] += wantZ_[i];
    ++count_[g];
  }
  // Two groups that could close up on each other within this step move as one, so no group's
  // move takes it into another's figures.
  multi_.clear();
  for (uint32_t g = 0; g < static_cast<uint32_t>(groups); ++g)
    if (count_[g] >= 2) multi_.push_back(g);
  box_.assign(static_cast<size_t>(groups) * 4, 0.0f);
  boxSet_.assign(static_cast<size_t>(groups), 0);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t g = group_[i];
    if (g >= static_cast<uint32_t>(groups) || count_[g] < 2) continue;
    float* b = &box_[static_cast<size_t>(g) * 4];
    if (!boxSet_[g]) {
      b[0] = b[2] = x_[i];
      b[1] = b[3] = z_[i];
      boxSet_[g] = 1;
    }
    b[0] = std::min(b[0], x_[i]);
    b[1] = std::min(b[1], z_[i]);
    b[2] = std::max(b[2], x_[i]);
    b[3] = std::max(b[3], z_[i]);
  }
  merged_.resize(static_cast<size_t>(groups) + n);
  for (size_t g = 0; g < merged_.size(); ++g) merged_[g] = static_cast<uint32_t>(g);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t ia = 0; ia < multi_.size(); ++ia) {
      const uint32_t a = multi_[ia];
      if (merged_[a] != a) continue;
      for (size_t ib = ia + 1; ib < multi_.size(); ++ib) {
        const uint32_t b = multi_[ib];
        if (merged_[b] != b) continue;
        const float ca = static_cast<float>(count_[a]);
        const float cb = static_cast<float>(count_[b]);
        const float closing = std::abs(sumX_[a] / ca - sumX_[b] / cb) + std::abs(sumZ_[a] / ca - sumZ_[b] / cb);
        float* ba = &box_[static_cast<size_t>(a) * 4];
        const float* bb = &box_[static_cast<size_t>(b) * 4];
        const float gapX = std::max(bb[0] - ba[2], ba[0] - bb[2]);
        const float gapZ = std::max(bb[1] - ba[3], ba[1] - bb[3]);
        if (std::max(gapX, gapZ) >= kSpacing + closing) continue;
        merged_[b] = a;
        sumX_[a] += sumX_[b];
        sumZ_[a] += sumZ_[b];
        count_[a] += count_[b];
        ba[0] = std::min(ba[0], bb[0]);
        ba[1] = std::min(ba[1], bb[1]);
        ba[2] = std::max(ba[2], bb[2]);
        ba[3] = std::max(ba[3], bb[3]);
        changed = true;
      }
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t g = group_[i];
    while (merged_[g] != g) g = merged_[g];
    if (count_[g] < 2) continue;
    const float mx = sumX_[g] / static_cast<float>(count_[g]);
    const float mz = sumZ_[g] / static_cast<float>(count_[g]);
    x_[i] += mx;
    z_[i] += mz;
    wantX_[i] -= mx;
    wantZ_[i] -= mz;
  }
}

void CrowdMovementManager::BuildGrid(engine::Vec3 centre) {
  const auto n = static_cast<uint32_t>(x_.size());
  cellX_.resize(n);
  cellZ_.resize(n);
  int64_t minX = CellOf(x_[0]), maxX = minX, minZ = CellOf(z_[0]), maxZ = minZ;
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t cx = CellOf(x_[i]);
    const int64_t cz = CellOf(z_[i]);
    cellX_[i] = cx;
    cellZ_[i] = cz;
    minX = std::min(minX, cx);
    maxX = std::max(maxX, cx);
    minZ = std::min(minZ, cz);
    maxZ = std::max(maxZ, cz);
  }
  const auto limit = static_cast<int64_t>(kDenseCellsPerFigure * n + 64);
  int64_t w = maxX - minX + 1;
  int64_t h = maxZ - minZ + 1;
  if (w > limit || h > limit || w * h > limit) {
    // Scattered: a square window around the centre, clipped to the crowd.
    const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(limit)));
    if (w > side) {
      minX = Clamp(CellOf(centre.x), minX, maxX) - side / 2;
      w = side;
    }
    if (h > side) {
      minZ = Clamp(CellOf(centre.z), minZ, maxZ) - side / 2;
      h = side;
    }
  }
  gridX0_ = static_cast<int32_t>(minX);
  gridZ0_ = static_cast<int32_t>(minZ);
  gridW_ = static_cast<int32_t>(w);
  gridH_ = static_cast<int32_t>(h);
  // Figures sorted by cell, each cell's in list order: a counting sort.
  const auto cells = static_cast<size_t>(w * h);
  start_.assign(cells + 1, 0);
  cell_.resize(n);
  slot_.resize(n);
  slotX_.resize(n);
  slotZ_.resize(n);
  slotFigure_.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t cx = Clamp(cellX_[i] - gridX0_, 0, gridW_ - 1);
    const int64_t cz = Clamp(cellZ_[i] - gridZ0_, 0, gridH_ - 1);
    const auto cell = static_cast<size_t>(cx * gridH_ + cz);
    cell_[i] = static_cast<uint32_t>(cell);
    ++start_[cell + 1];
  }
  for (size_t k = 0; k < cells; ++k) start_[k + 1] += start_[k];
  fill_.assign(start_.begin(), start_.end() - 1);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = fill_[cell_[i]]++;
    slot_[i] = at;
    slotX_[at] = x_[i];
    slotZ_[at] = z_[i];
    slotFigure_[at] = i;
  }
}

size_t CrowdMovementManager::CellAt(float x, float z) const {
  const int64_t cx = Clamp(CellOf(x) - gridX0_, 0, gridW_ - 1);
  const int64_t cz = Clamp(CellOf(z) - gridZ0_, 0, gridH_ - 1);
  return static_cast<size_t>(cx * gridH_ + cz);
}

// A figure that crossed into another cell goes first in it, as a figure arriving in a cell always
// has: the figures between its old and new place shift by one.
void CrowdMovementManager::Relink(uint32_t i, size_t cell) {
  const uint32_t from = slot_[i];
  const auto old = static_cast<size_t>(cell_[i]);
  uint32_t to;
  if (cell > old) {
    to = start_[cell] - 1;
    for (uint32_t k = from; k < to; ++k) Place(k, slotFigure_[k + 1]);
    for (size_t c = old + 1; c <= cell; ++c) --start_[c];
  } else {
    to = start_[cell];
    for (uint32_t k = from; k > to; --k) Place(k, slotFigure_[k - 1]);
    for (size_t c = cell + 1; c <= old; ++c) ++start_[c];
  }
  cell_[i] = static_cast<uint32_t>(cell);
  Place(to, i);
}

void CrowdMovementManager::Place(uint32_t k, uint32_t i) {
  slot_[i] = k;
  slotX_[k] = x_[i];
  slotZ_[k] = z_[i];
  slotFigure_[k] = i;
}

// The figures other than i that a move of i ending within `reach` of (gx, gz) on either axis can
// meet, with their positions at hand. A figure outside the grid's window is in its border cell,
// which a box reaching past the border includes.
void CrowdMovementManager::Gather(uint32_t i, float gx, float gz, float reach) {
  const float r = reach + kSpacing;
  const int64_t cx0 = Clamp(CellOf(gx - r) - gridX0_, 0, gridW_ - 1);
  const int64_t cx1 = Clamp(CellOf(gx + r) - gridX0_, 0, gridW_ - 1);
  const int64_t cz0 = Clamp(CellOf(gz - r) - gridZ0_, 0, gridH_ - 1);
  const int64_t cz1 = Clamp(CellOf(gz + r) - gridZ0_, 0, gridH_ - 1);
  const auto n = static_cast<uint32_t>(x_.size());
  touch_.resize(n + 1);
  nearX_.resize(n + 1);
  nearZ_.resize(n + 1);
  float* nx = nearX_.data();
  float* nz = nearZ_.data();
  uint32_t count = 0;
  auto consider = [&](uint32_t j, float x, float z) {
    const float ex = std::max(std::abs(x - gx) - reach, 0.0f);
    const float ez = std::max(std::abs(z - gz) - reach, 0.0f);
    // Written always and kept only when near: no branch to mispredict in a packed crowd.
    nx[count] = x;
    nz[count] = z;
    count += static_cast<uint32_t>((j != i) & (ex * ex + ez * ez < kSpacingSquared));
  };
  if ((cx1 - cx0 + 1) * (cz1 - cz0 + 1) > static_cast<int64_t>(n)) {
    // A long move across a sparse grid: every figure is fewer to look at than the cells.
    for (uint32_t j = 0; j < n; ++j) consider(j, x_[j], z_[j]);
  } else {
    // The cells of one row of the window lie side by side, so are their figures.
    const uint32_t* start = start_.data();
    const float* xs = slotX_.data();
    const float* zs = slotZ_.data();
    const uint32_t* figure = slotFigure_.data();
    for (int64_t cx = cx0; cx <= cx1; ++cx) {
      const uint32_t* row = start + cx * gridH_;
      const uint32_t end = row[cz1 + 1];
      uint32_t k = row[cz0];
#if defined(__SSE2__)
      // Lanes past the row's end read the next cells' figures and are dropped.
      for (; k < end && k + 4 <= n; k += 4) {
        const uint32_t inRow = end - k >= 4 ? 15u : (1u << (end - k)) - 1u;
        const uint32_t keep = NearFour(xs + k, zs + k, figure + k, i, gx, gz, reach) & inRow;
        for (uint32_t l = 0; l < 4; ++l) {
          nx[count] = xs[k + l];
          nz[count] = zs[k + l];
          count += (keep >> l) & 1u;
        }
      }
#endif
      for (; k < end; ++k) consider(figure[k], xs[k], zs[k]);
    }
  }
  nearCount_ = count;
}

void CrowdMovementManager::Move(uint32_t i) {
  float px = x_[i];
  float pz = z_[i];
  float gx = px;  // where the neighbours were gathered, and how far a move from there may reach
  float gz = pz;
  float reach = kFirstReach;
  Gather(i, gx, gz, reach);

  // Out of any neighbour's spacing first, one neighbour at a time. Moving further than the gathered
  // reach gathers again before the pull's move.
  for (uint32_t k = 0; k < nearCount_; ++k) {
    float rx = px - nearX_[k];
    float rz = pz - nearZ_[k];
    const float d2 = rx * rx + rz * rz;
    if (d2 >= kOverlapSquared) continue;
    float d = std::sqrt(d2);
    if (d < 1e-5f) {
      // Figures in one spot part along directions of their own, a golden angle apart.
      const float angle = static_cast<float>(i % 6283u) * 2.39996f;
      rx = std::cos(angle);
      rz = std::sin(angle);
      d = 0.0f;
    } else {
      rx /= d;
      rz /= d;
    }
    const float push = kSpacing - d;
    // No further than one spacing a step: a heap of new figures spreads over a few steps.
    if (std::max(std::abs(px + rx * push - gx), std::abs(pz + rz * push - gz)) > kSpacing) break;
    px += rx * push;
    pz += rz * push;
  }

  float dx = wantX_[i];
  float dz = wantZ_[i];
  int contacts = 0;
  bool stuck = false;
  for (int leg = 0; leg < kMaxLegs; ++leg) {
    const float len = std::sqrt(dx * dx + dz * dz);
    if (!(len > 1e-6f)) break;
    const float extent = std::max(std::abs(dx), std::abs(dz));
    float slack = reach - std::max(std::abs(px - gx), std::abs(pz - gz));
    // Gathered again only once the move has used up most of the gathered reach.
    if (extent > slack && (slack < 0.5f * kFirstReach || (contacts == 0 && leg > 0))) {
      // A move that met nobody so far looks along all of the rest at once.
      reach = contacts == 0 && leg > 0 ? extent : kFirstReach;
      gx = px;
      gz = pz;
      Gather(i, gx, gz, reach);
      slack = reach;
    }
    const float part = std::min(1.0f, slack / extent);
    const float sx = dx * part;
    const float sz = dz * part;
    const float a = sx * sx + sz * sz;
    const float approach = -1e-6f * kSpacing * std::sqrt(a);
    // The first touch along the move, as t * a so the loop needs no division and vectorises.
    // Touching already counts as t = 0; a miss as past the end.
    const float* nearX = nearX_.data();
    const float* nearZ = nearZ_.data();
    float* touch = touch_.data();
    const uint32_t count = nearCount_;
    uint32_t first = 0;
#if defined(__SSE2__)
    for (; first + 4 <= count; first += 4) TouchFour(nearX + first, nearZ + first, touch + first, px, pz, sx, sz, a, approach);
#endif
    for (uint32_t k = first; k < count; ++k) {
      const float rx = px - nearX[k];
      const float rz = pz - nearZ[k];
      const float b = rx * sx + rz * sz;
      const float cc = rx * rx + rz * rz - kSpacingSquared;
      const float disc = b * b - a * cc;
      const bool touching = cc <= 0.0f;
      const bool towards = b < approach;  // not moving away or along
      const float ta = touching ? 0.0f : -b - std::sqrt(std::max(disc, 0.0f));
      touch[k] = towards && (touching || disc > 0.0f) ? ta : 2.0f * a;
    }
    float bestA = a;
    int64_t hit = -1;
    for (uint32_t k = 0; k < count; ++k)
      if (touch[k] < bestA) {
        bestA = touch[k];
        hit = static_cast<int64_t>(k);
      }
    const float best = hit < 0 ? 1.0f : std::max(bestA / a, 0.0f);
    px += sx * best;
    pz += sz * best;
    dx -= sx * best;
    dz -= sz * best;
    if (hit < 0) continue;
    // Stopped dead twice in a row: wedged between neighbours.
    if (++contacts >= kMaxContacts || (best == 0.0f && stuck)) break;
    stuck = best == 0.0f;
    // What is left slides along the figure it met.
    float nx = px - nearX_[static_cast<size_t>(hit)];
    float nz = pz - nearZ_[static_cast<size_t>(hit)];
    const float nl = std::sqrt(nx * nx + nz * nz);
    if (!(nl > 1e-6f)) break;
    nx /= nl;
    nz /= nl;
    const float dn = dx * nx + dz * nz;
    if (dn < 0.0f) {
      dx -= dn * nx;
      dz -= dn * nz;
    }
  }
  x_[i] = px;
  z_[i] = pz;
  const size_t cell = CellAt(px, pz);
  if (cell != cell_[i]) {
    Relink(i, cell);
  } else {
    slotX_[slot_[i]] = px;
    slotZ_[slot_[i]] = pz;
  }
}

}  // namespace game
