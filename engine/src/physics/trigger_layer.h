#pragma once
// Overlap tracking for trigger contacts: as broadphase a sweep along z for a few proxies and a uniform
// grid on x/z (the track's ground plane) for many, exact volume tests as narrow phase, and a sorted
// pair list diffed step to step into enter/stay/exit.
#include "narrow_phase.h"

#include <cstdint>
#include <vector>

namespace engine::physics_detail {

struct ProxyId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 = none
  explicit operator bool() const { return generation != 0; }
};

struct ProxyDesc {
  WorldShape shape;
  bool trigger = false;
  uint32_t body = 0;  // 0 = static (no rigid body); colliders of one body never pair
  uint64_t user = 0;
  uint32_t group = 0;  // non-zero: never pairs with a proxy of the same group
};

struct PairEvent {
  uint64_t userA = 0;
  uint64_t userB = 0;
};

class TriggerLayer {
 public:
  ProxyId Add(const ProxyDesc& desc);
  // Pairs of a removed proxy are reported as exits at the next Step; the slot is reused after that.
  void Remove(ProxyId id);
  void SetShape(ProxyId id, const WorldShape& shape);
  // SetShape of the same volume with only its centre moved (not for a capsule, whose ends move too).
  void MoveShape(ProxyId id, glm::vec3 center);
  // The same for a capsule: its ends are the new centre less and plus halfSegment.
  void MoveCapsule(ProxyId id, glm::vec3 center, glm::vec3 halfSegment);
  // Every collider's flags are set again every step: kept inline.
  void SetFlags(ProxyId id, bool trigger, uint32_t body, uint32_t group = 0) {
    if (!Valid(id)) return;
    ProxyDesc& d = slots_[id.index].desc;
    d.trigger = trigger;
    d.body = body;
    d.group = group;
  }
  bool Valid(ProxyId id) const {
    return id.index < slots_.size() && slots_[id.index].generation == id.generation && slots_[id.index].live &&
           !slots_[id.index].removed;
  }
  const ProxyDesc* Get(ProxyId id) const;

  // A pair reports when at least one side is a trigger and at least one side has a body.
  void Step();

  const std::vector<PairEvent>& entered() const { return entered_; }
  const std::vector<PairEvent>& stayed() const { return stayed_; }
  const std::vector<PairEvent>& exited() const { return exited_; }

  // Grid cell edge (the grid serves larger proxy counts); 0 picks twice the median proxy footprint each step.
  void SetCellSize(float size) { fixedCellSize_ = size; }
  float cellSize() const { return cellSize_; }
  size_t proxyCount() const { return liveCount_; }

  template <class F>
  void ForEachLive(F&& f) const {
    for (uint32_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].live) f(ProxyId{i, slots_[i].generation}, slots_[i].desc, slots_[i].aabb);
    }
  }

 private:
  struct Slot {
    ProxyDesc desc;
    Aabb aabb;
    glm::vec3 extent{0.0f};  // a box's, about its centre
    bool finite = false;     // of aabb, set with it: a proxy with bounds not finite never pairs
    uint32_t generation = 1;
    bool live = false;
    bool removed = false;  // awaiting its exits
  };
  // Compact per-step copy of what the broadphase reads, so its loops stay in cache.
  struct Hot {
    Aabb aabb;
    uint32_t body;
    uint32_t group;
    int32_t cellX;  // lowest covered cell: a pair is tested only in the first cell both cover
    int32_t cellZ;
    uint8_t trigger;
    uint8_t active;
    uint8_t large;
  };
  struct CellEntry {
    uint64_t cell;
    uint32_t proxy;
  };

  static bool Reports(const Hot& a, const Hot& b) {
    return (a.trigger || b.trigger) && (a.body != 0 || b.body != 0) && a.body != b.body &&
           (a.group == 0 || a.group != b.group);
  }
  void ChooseCellSize();
  // gridOrder: each pair's sides in the order the grid would test them (see TestInGridOrder).
  // among: the proxies to sweep (else every active one).
  void SweepPairs(bool gridOrder, const std::vector<uint32_t>* among = nullptr);
  // Into order_: the proxies to sweep (among, else every active one) by lowest z, then by index.
  void SortForSweep(const std::vector<uint32_t>* among);
  void GridPairs();
  // active: how many proxies take part this step.
  bool CrowdPairs(uint32_t active);
  bool Large(uint32_t i);
  void Place(Slot& s, bool sameExtent);
  void TestInGridOrder(uint32_t a, uint32_t b);
  void Diff();
  void TestPair(uint32_t a, uint32_t b);

  std::vector<Slot> slots_;
  std::vector<uint32_t> freeList_;
  std::vector<uint32_t> pendingFree_;
  std::vector<CellEntry> cells_;
  std::vector<CellEntry> sorted_;
  std::vector<uint32_t> bucketStart_;
  std::vector<uint32_t> cursor_;
  std::vector<uint32_t> large_;
  std::vector<Hot> hot_;
  std::vector<uint32_t> order_;
  std::vector<uint64_t> sweepKeys_;
  std::vector<uint32_t> sweepTriggers_;
  std::vector<uint32_t> triggers_;
  std::vector<uint32_t> others_;
  std::vector<uint32_t> crowd_;
  std::vector<uint32_t> crowdTriggers_;  // the members that are triggers
  std::vector<uint32_t> outside_;  // the active proxies not in the crowd
  std::vector<uint32_t> nearCrowd_;
  std::vector<uint64_t> current_;
  std::vector<uint64_t> previous_;
  std::vector<PairEvent> entered_;
  std::vector<PairEvent> stayed_;
  std::vector<PairEvent> exited_;
  std::vector<float> sizeScratch_;
  size_t liveCount_ = 0;
  float fixedCellSize_ = 0.0f;
  float cellSize_ = 1.0f;
  bool cellSizeChosen_ = false;
};

}  // namespace engine::physics_detail
