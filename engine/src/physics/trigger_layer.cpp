#include "trigger_layer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace engine::physics_detail {
namespace {

// Proxies spanning more cells than this are tested against everything instead of filling the grid.
constexpr int64_t kMaxCellsPerProxy = 256;
constexpr float kCoordLimit = 1.0e9f;
// Up to this many live proxies the pairs come from a sweep along z instead of the grid.
constexpr uint32_t kSweepLimit = 96;

uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

uint64_t CellKey(int32_t x, int32_t z) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}

int32_t CellCoord(float v, float inv) {
  float c = std::floor(std::min(kCoordLimit, std::max(-kCoordLimit, v * inv)));
  return static_cast<int32_t>(std::min(2.0e9f, std::max(-2.0e9f, c)));
}

bool AabbOverlap(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

bool Finite(const Aabb& a) {
  return std::isfinite(a.min.x) && std::isfinite(a.min.y) && std::isfinite(a.min.z) &&
         std::isfinite(a.max.x) && std::isfinite(a.max.y) && std::isfinite(a.max.z);
}

}  // namespace

ProxyId TriggerLayer::Add(const ProxyDesc& desc) {
  uint32_t index;
  if (!freeList_.empty()) {
    index = freeList_.back();
    freeList_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  s.desc = desc;
  Place(s, false);
  s.live = true;
  s.removed = false;
  ++liveCount_;
  return {index, s.generation};
}

const ProxyDesc* TriggerLayer::Get(ProxyId id) const {
  return Valid(id) ? &slots_[id.index].desc : nullptr;
}

void TriggerLayer::Remove(ProxyId id) {
  if (!Valid(id)) return;
  slots_[id.index].removed = true;
  pendingFree_.push_back(id.index);
  --liveCount_;
}

void TriggerLayer::SetShape(ProxyId id, const WorldShape& shape) {
  if (!Valid(id)) return;
  Slot& s = slots_[id.index];
  // A box that only moved keeps its extent: its bounds are the same sums about the new centre.
  const WorldShape& old = s.desc.shape;
  const bool moved =
      shape.kind == ShapeKind::Box && old.kind == ShapeKind::Box && SameBits(shape.axis, old.axis) &&
      SameBits(shape.halfExtents, old.halfExtents);
  s.desc.shape = shape;
  Place(s, moved);
}

void TriggerLayer::MoveShape(ProxyId id, glm::vec3 center) {
  if (!Valid(id)) return;
  Slot& s = slots_[id.index];
  s.desc.shape.center = center;
  Place(s, s.desc.shape.kind == ShapeKind::Box);
}

void TriggerLayer::MoveCapsule(ProxyId id, glm::vec3 center, glm::vec3 halfSegment) {
  if (!Valid(id)) return;
  WorldShape& shape = slots_[id.index].desc.shape;
  shape.center = center;
  shape.p0 = center - halfSegment;
  shape.p1 = center + halfSegment;
  Place(slots_[id.index], false);
}

void TriggerLayer::Place(Slot& s, bool sameExtent) {
  const WorldShape& shape = s.desc.shape;
  if (shape.kind != ShapeKind::Box) {
    s.aabb = ComputeAabb(shape);
  } else {
    if (!sameExtent) s.extent = BoxExtent(shape);
    s.aabb = {shape.center - s.extent, shape.center + s.extent};
  }
  s.finite = Finite(s.aabb);
}

// Once a step, and only when a step needs it (a crowd tested apart from few others may not).
void TriggerLayer::ChooseCellSize() {
  if (cellSizeChosen_) return;
  cellSizeChosen_ = true;
  if (fixedCellSize_ > 0.0f) {
    cellSize_ = fixedCellSize_;
    return;
  }
  sizeScratch_.clear();
  for (const Slot& s : slots_) {
    if (!s.live || s.removed || !s.finite) continue;
    sizeScratch_.push_back(std::max(s.aabb.max.x - s.aabb.min.x, s.aabb.max.z - s.aabb.min.z));
  }
  if (sizeScratch_.empty()) return;
  auto mid = sizeScratch_.begin() + static_cast<std::ptrdiff_t>(sizeScratch_.size() / 2);
  std::nth_element(sizeScratch_.begin(), mid, sizeScratch_.end());
  cellSize_ = std::min(1000.0f, std::max(0.01f, 2.0f * *mid));
}

void TriggerLayer::TestPair(uint32_t a, uint32_t b) {
  const Hot& ha = hot_[a];
  const Hot& hb = hot_[b];
  if (!Reports(ha, hb) || !AabbOverlap(ha.aabb, hb.aabb)) return;
  if (Overlap(slots_[a].desc.shape, slots_[b].desc.shape)) current_.push_back(PairKey(a, b));
}

void TriggerLayer::Step() {
  current_.clear();
  hot_.resize(slots_.size());
  uint32_t active = 0;
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    Hot& h = hot_[i];
    h.active = s.live && !s.removed && s.finite;
    h.large = 0;
    if (!h.active) continue;
    h.aabb = s.aabb;
    h.body = s.desc.body;
    h.group = s.desc.group;
    h.trigger = s.desc.trigger;
    ++active;
  }
  cellSizeChosen_ = false;
  if (active <= kSweepLimit) {
    SweepPairs(false);
  } else if (!CrowdPairs(active)) {
    ChooseCellSize();
    GridPairs();
  }
  Diff();
}

// Whether the grid passes the proxy over for a test against everything.
bool TriggerLayer::Large(uint32_t i) {
  ChooseCellSize();
  const Aabb& b = hot_[i].aabb;
  const float inv = 1.0f / cellSize_;
  const int64_t w = static_cast<int64_t>(CellCoord(b.max.x, inv)) - CellCoord(b.min.x, inv) + 1;
  const int64_t h = static_cast<int64_t>(CellCoord(b.max.z, inv)) - CellCoord(b.min.z, inv) + 1;
  return w * h > kMaxCellsPerProxy;
}

// A pair's sides in the order the grid tests them (large proxies first, then triggers, then by
// group and index), so the volume test sees its arguments as it would there.
void TriggerLayer::TestInGridOrder(uint32_t a, uint32_t b) {
  const bool largeA = Large(a);
  const bool largeB = Large(b);
  if (largeA || largeB) {
    if (largeA && largeB) TestPair(std::min(a, b), std::max(a, b));
    else if (largeA) TestPair(a, b);
    else TestPair(b, a);
    return;
  }
  const Hot& ha = hot_[a];
  const Hot& hb = hot_[b];
  if (ha.trigger && hb.trigger) {
    const bool aFirst = ha.group < hb.group || (ha.group == hb.group && a < b);
    if (aFirst) TestPair(a, b);
    else TestPair(b, a);
  } else if (ha.trigger) {
    TestPair(a, b);
  } else {
    TestPair(b, a);
  }
}

// A large crowd is one pair group whose members never pair with each other: its members are tested
// only against the few other proxies within the crowd's bounds, and the grid takes the rest alone.
// False (nothing done) when no group holds half the proxies or too many others lie among them.
bool TriggerLayer::CrowdPairs(uint32_t active) {
  uint32_t group = 0;
  uint32_t votes = 0;
  for (const Hot& h : hot_) {
    if (!h.active) continue;
    if (votes == 0) group = h.group;
    votes += h.group == group ? 1u : static_cast<uint32_t>(-1);
  }
  if (group == 0) return false;
  crowd_.clear();
  crowdTriggers_.clear();
  outside_.clear();
  Aabb bounds;
  for (uint32_t i = 0; i < hot_.size(); ++i) {
    const Hot& h = hot_[i];
    if (!h.active) continue;
    if (h.group != group) {
      outside_.push_back(i);
      continue;
    }
    if (crowd_.empty()) bounds = h.aabb;
    bounds.min = glm::min(bounds.min, h.aabb.min);
    bounds.max = glm::max(bounds.max, h.aabb.max);
    crowd_.push_back(i);
    if (h.trigger) crowdTriggers_.push_back(i);
  }
  if (crowd_.size() * 2 < active) return false;
  nearCrowd_.clear();
  for (uint32_t i : outside_)
    if (AabbOverlap(hot_[i].aabb, bounds)) nearCrowd_.push_back(i);
  if (nearCrowd_.size() * crowd_.size() > 16 * static_cast<size_t>(active)) return false;
  // The others among themselves. Few of them (the track's pieces) are swept: on a grid sized for the
  // figures each piece would fill hundreds of cells. The volume test still sees the grid's order.
  const size_t others = outside_.size();
  if (others >= 2) {
    if (others <= kSweepLimit) {
      SweepPairs(true, &outside_);
    } else {
      for (uint32_t i : crowd_) hot_[i].active = 0;
      ChooseCellSize();
      GridPairs();
      for (uint32_t i : crowd_) hot_[i].active = 1;
    }
  }
  // A proxy that is no trigger pairs only with the members that are.
  for (uint32_t b : nearCrowd_) {
    const Hot& hb = hot_[b];
    for (uint32_t a : hb.trigger ? crowd_ : crowdTriggers_) {
      const Hot& ha = hot_[a];
      if (!Reports(ha, hb) || !AabbOverlap(ha.aabb, hb.aabb)) continue;
      TestInGridOrder(a, b);
    }
  }
  return true;
}

// Few proxies (a runner track holds a few dozen): sorting them along z, the track's length, and
// sweeping is cheaper than filling a grid. Along z rather than the widest spread: pieces flung far
// (falling ring parts) would pick an axis on which everything else sits together.
void TriggerLayer::SortForSweep(const std::vector<uint32_t>* among) {
  // Sorted as integers: each proxy's lowest z as a key whose integer order is the float order (both
  // zeros alike), above its index, which breaks ties.
  sweepKeys_.clear();
  const auto add = [this](uint32_t i) {
    const float z = hot_[i].aabb.min.z;
    uint32_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    if (z == 0.0f) bits = 0;
    bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    sweepKeys_.push_back((static_cast<uint64_t>(bits) << 32) | i);
  };
  if (among) {
    for (uint32_t i : *among) add(i);
  } else {
    for (uint32_t i = 0; i < hot_.size(); ++i)
      if (hot_[i].active) add(i);
  }
  std::sort(sweepKeys_.begin(), sweepKeys_.end());
  order_.resize(sweepKeys_.size());
  for (size_t k = 0; k < sweepKeys_.size(); ++k) order_[k] = static_cast<uint32_t>(sweepKeys_[k]);
}

void TriggerLayer::SweepPairs(bool gridOrder, const std::vector<uint32_t>* among) {
  SortForSweep(among);
  const std::vector<uint32_t>& order = order_;
  // A pair reports only with a trigger on one side: a trigger is swept against everything after it,
  // any other proxy only against the triggers after it. Each pair keeps its sides in sweep order.
  sweepTriggers_.clear();
  for (uint32_t i : order)
    if (hot_[i].trigger) sweepTriggers_.push_back(i);
  const auto consider = [&](uint32_t a, uint32_t b) {
    const Hot& ha = hot_[a];
    const Hot& hb = hot_[b];
    if (!Reports(ha, hb) || !AabbOverlap(ha.aabb, hb.aabb)) return;
    if (gridOrder) TestInGridOrder(a, b);
    else if (Overlap(slots_[a].desc.shape, slots_[b].desc.shape)) current_.push_back(PairKey(a, b));
  };
  constexpr int axis = 2;
  size_t triggersBefore = 0;  // in sweepTriggers_, those before position i of the order
  for (size_t i = 0; i < order.size(); ++i) {
    const uint32_t a = order[i];
    const Hot& ha = hot_[a];
    const float reach = ha.aabb.max[axis];
    if (ha.trigger) {
      ++triggersBefore;
      for (size_t j = i + 1; j < order.size() && hot_[order[j]].aabb.min[axis] <= reach; ++j) consider(a, order[j]);
    } else {
      for (size_t j = triggersBefore; j < sweepTriggers_.size() && hot_[sweepTriggers_[j]].aabb.min[axis] <= reach; ++j)
        consider(a, sweepTriggers_[j]);
    }
  }
}

void TriggerLayer::GridPairs() {
  const float inv = 1.0f / cellSize_;
  cells_.clear();
  large_.clear();
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    Hot& h = hot_[i];
    if (!h.active) continue;
    int32_t x0 = CellCoord(s.aabb.min.x, inv);
    int32_t x1 = CellCoord(s.aabb.max.x, inv);
    int32_t z0 = CellCoord(s.aabb.min.z, inv);
    int32_t z1 = CellCoord(s.aabb.max.z, inv);
    h.cellX = x0;
    h.cellZ = z0;
    int64_t count = (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(z1) - z0 + 1);
    if (count > kMaxCellsPerProxy) {
      large_.push_back(i);
      h.large = 1;
      continue;
    }
    for (int32_t x = x0; x <= x1; ++x) {
      for (int32_t z = z0; z <= z1; ++z) cells_.push_back({CellKey(x, z), i});
    }
  }

  // Counting sort of the entries into hash buckets (linear; keeps proxies ascending within a bucket).
  uint32_t buckets = 64;
  while (buckets < cells_.size()) buckets <<= 1;
  const uint32_t mask = buckets - 1;
  auto bucketOf = [mask](uint64_t cell) {
    uint64_t h = cell * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 40) & mask;
  };
  bucketStart_.assign(buckets + 1, 0);
  for (const CellEntry& e : cells_) ++bucketStart_[bucketOf(e.cell) + 1];
  for (uint32_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
  sorted_.resize(cells_.size());
  cursor_.assign(bucketStart_.begin(), bucketStart_.end() - 1);
  for (const CellEntry& e : cells_) sorted_[cursor_[bucketOf(e.cell)]++] = e;

  for (uint32_t b = 0; b < buckets; ++b) {
    const uint32_t begin = bucketStart_[b];
    const uint32_t end = bucketStart_[b + 1];
    if (end - begin < 2) continue;
    triggers_.clear();
    others_.clear();
    for (uint32_t k = begin; k < end; ++k) (hot_[sorted_[k].proxy].trigger ? triggers_ : others_).push_back(k);
    if (triggers_.empty()) continue;
    // Entries of different cells may share a bucket: a pair counts only in the cell that owns it.
    auto test = [&](uint32_t ka, uint32_t kb) {
      const CellEntry& ea = sorted_[ka];
      const CellEntry& eb = sorted_[kb];
      if (ea.cell != eb.cell) return;
      const Hot& ha = hot_[ea.proxy];
      const Hot& hb = hot_[eb.proxy];
      if (CellKey(std::max(ha.cellX, hb.cellX), std::max(ha.cellZ, hb.cellZ)) != ea.cell) return;
      TestPair(ea.proxy, eb.proxy);
    };
    // Members of one group never pair: with the triggers ordered by group, a group's own run is
    // passed over as a whole (a packed crowd fills its cells with one group).
    auto groupOf = [this](uint32_t k) { return hot_[sorted_[k].proxy].group; };
    std::sort(triggers_.begin(), triggers_.end(), [&](uint32_t x, uint32_t y) {
      const uint32_t gx = groupOf(x);
      const uint32_t gy = groupOf(y);
      return gx < gy || (gx == gy && x < y);
    });
    size_t runEnd = 0;
    for (size_t i = 0; i < triggers_.size(); ++i) {
      const uint32_t g = groupOf(triggers_[i]);
      if (i >= runEnd) {
        runEnd = i + 1;
        while (runEnd < triggers_.size() && groupOf(triggers_[runEnd]) == g) ++runEnd;
      }
      for (size_t j = g != 0 ? runEnd : i + 1; j < triggers_.size(); ++j) test(triggers_[i], triggers_[j]);
      for (uint32_t k : others_) test(triggers_[i], k);
    }
  }

  // Large proxies against everything; large-large pairs once.
  for (uint32_t a : large_) {
    for (uint32_t b = 0; b < hot_.size(); ++b) {
      if (b == a || !hot_[b].active || (hot_[b].large && b < a)) continue;
      TestPair(a, b);
    }
  }
}

void TriggerLayer::Diff() {
  std::sort(current_.begin(), current_.end());
  current_.erase(std::unique(current_.begin(), current_.end()), current_.end());

  entered_.clear();
  stayed_.clear();
  exited_.clear();
  auto event = [this](uint64_t key) {
    return PairEvent{slots_[static_cast<uint32_t>(key >> 32)].desc.user,
                     slots_[static_cast<uint32_t>(key & 0xffffffffu)].desc.user};
  };
  size_t i = 0;
  size_t j = 0;
  while (i < previous_.size() || j < current_.size()) {
    if (j == current_.size() || (i < previous_.size() && previous_[i] < current_[j])) {
      exited_.push_back(event(previous_[i++]));
    } else if (i == previous_.size() || current_[j] < previous_[i]) {
      entered_.push_back(event(current_[j++]));
    } else {
      stayed_.push_back(event(current_[j]));
      ++i;
      ++j;
    }
  }

  for (uint32_t index : pendingFree_) {
    Slot& s = slots_[index];
    s.live = false;
    s.removed = false;
    s.desc = {};
    if (++s.generation == 0) s.generation = 1;
    freeList_.push_back(index);
  }
  pendingFree_.clear();
  previous_.swap(current_);
}

}  // namespace engine::physics_detail
