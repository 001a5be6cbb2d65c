#pragma once
// A player of our own: it reads the scene the way a person reads the screen (what lies ahead of
// the leader: obstacles, gates and their numbers, colours) and answers with finger events through
// the same input path as a real touch. It drives demos, `--autopilot` runs and soaks.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/handle.h"
#include "engine/input.h"
#include "engine/math.h"

namespace engine {
class Button;
class Collider;
class Component;
class GameObject;
class World;
}  // namespace engine

namespace game {
class CrowdStackBehaviour;
class EnemyGroupBehaviour;
class IdleMovement;
}

namespace app {

// What the pilot has seen of the moving obstacles: every killing part's footprint over the last
// seconds, so it can tell where a part that repeats its motion will be when the chain gets there.
class KineticWatch {
 public:
  struct Footprint {
    float minX, maxX, minY, maxY, minZ, maxZ;
  };
  struct Part {
    Footprint now;
    std::optional<Footprint> then;  // the footprint at the moment asked for, when it can be told
    float period = 0.0f;            // of its motion, in seconds (0: it does not repeat)
  };

  // Records every enabled "obstacle" collider that a kinetic obstacle moves.
  void Observe(engine::World& world, double now);
  // The parts that lie ahead of z, with their footprints at the game time a runner at the given
  // speed reaches them (the union over the time it takes to pass them, widened by `slack`).
  std::vector<Part> Ahead(engine::World& world, float fromZ, float toZ, float speed, float slack) const;
  void Clear() {
    seen_.clear();
    lastSeen_.clear();
    lastSeenOf_ = nullptr;
    kineticOf_ = nullptr;
    colours_.clear();
    coloursOf_ = nullptr;
    searchesOf_ = nullptr;
  }
  // The period of the kinetic obstacle that moves g, if one does.
  std::optional<float> PeriodOf(const engine::GameObject& g) const;
  // g's own colliders, enabled or not.
  const std::vector<engine::Collider*>& CollidersOf(const engine::GameObject& g) const;
  // The colour component of g, the k-th figure of the stack list, as CrowdManager::ColorOf finds
  // it (nullptr: none); searched again only after the hierarchy changed.
  const game::CrowdStackBehaviour* ColourOf(size_t k, const engine::GameObject& g) const;
  // g's colliders and its children's, as a search of its active subtree finds them.
  const std::vector<engine::Collider*>& CollidersBelow(const engine::GameObject& g) const;
  // The scene's searches the pilot makes every frame (World::FindGameObjectsWithTag for a tag given
  // as a literal, the active rows of enemies), searched again only after the hierarchy changed.
  // A list stays valid until the hierarchy changes, also while other searches are asked for.
  const std::vector<engine::GameObject*>& Tagged(const engine::World& world, std::string_view tag) const;
  const std::vector<game::EnemyGroupBehaviour*>& EnemyGroups(const engine::World& world) const;

 private:
  struct Sample {
    double t;
    Footprint f;
  };
  // A part's samples, oldest first: kept in a vector read from `first`, the ones dropped at the
  // front freed in bulk (a part is asked for its samples every frame it is ahead).
  class History {
   public:
    bool empty() const { return first_ == samples_.size(); }
    size_t size() const { return samples_.size() - first_; }
    const Sample& front() const { return samples_[first_]; }
    const Sample& back() const { return samples_.back(); }
    const Sample& operator[](size_t i) const { return samples_[first_ + i]; }
    std::vector<Sample>::const_iterator begin() const { return samples_.begin() + static_cast<std::ptrdiff_t>(first_); }
    std::vector<Sample>::const_iterator end() const { return samples_.end(); }
    void push_back(const Sample& s) { samples_.push_back(s); }
    void pop_front() {
      if (++first_ < 1024 || 2 * first_ < samples_.size()) return;
      samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(first_));
      first_ = 0;
    }

   private:
    std::vector<Sample> samples_;
    size_t first_ = 0;
  };
  std::unordered_map<uint64_t, History> seen_;
  double now_ = 0.0;
  // Every enabled killing part with its footprint now, as one look at the scene finds them.
  struct Seen {
    const History* history;  // null: never observed
    Footprint now;
    float period;
  };
  template <class F>
  void LookAt(engine::World& world, F&& fn) const;
  // The parts as the last Observe saw them: Ahead in the same frame and hierarchy reads these
  // instead of placing every part again (the autopilot asks right after observing).
  std::vector<Seen> lastSeen_;
  const engine::World* lastSeenOf_ = nullptr;
  uint64_t lastSeenVersion_ = 0;
  uint64_t lastSeenFrame_ = 0;
  // The obstacles a kinetic component moves, with their colliders, in the order the tag search
  // finds them; searched again only after the hierarchy changed.
  struct KineticObstacle {
    int kind;
    const engine::Component* component;
    std::vector<engine::Collider*> colliders;
  };
  const std::vector<KineticObstacle>& KineticObstacles(engine::World& world) const;
  mutable std::vector<KineticObstacle> kinetic_;
  mutable const engine::World* kineticOf_ = nullptr;
  mutable uint64_t kineticVersion_ = 0;
  // Which kinetic component moves each obstacle, searched again only after the hierarchy changed.
  struct Mover {
    int kind = -1;  // -1: not searched yet
    const engine::Component* component = nullptr;
    bool collidersKnown = false;
    std::vector<engine::Collider*> colliders;
    bool belowKnown = false;
    std::vector<engine::Collider*> below;
  };
  Mover& MoverEntry(const engine::GameObject& g) const;
  // g's entry with the kinetic component that moves it searched for.
  const Mover& MoverOf(const engine::GameObject& g) const;
  // The period of a kind of kinetic component's motion (nullopt for kind 0: none).
  static std::optional<float> PeriodOf(int kind, const engine::Component* component);
  mutable const engine::World* moversOf_ = nullptr;
  mutable uint64_t moversVersion_ = 0;
  mutable std::unordered_map<const engine::GameObject*, Mover> movers_;
  // Each figure's colour component by its place in the stack list (doors weigh the crowd by colour
  // every frame one is in reach; a search of a figure's components costs more than the rest).
  struct FigureColour {
    const engine::GameObject* figure = nullptr;
    const game::CrowdStackBehaviour* colour = nullptr;
  };
  mutable std::vector<FigureColour> colours_;
  mutable const engine::World* coloursOf_ = nullptr;
  mutable uint64_t coloursVersion_ = 0;
  struct Search {
    std::string_view tag;  // a literal's
    std::vector<engine::GameObject*> found;
  };
  void Refresh(const engine::World& world) const;  // forgets the searches of another hierarchy
  mutable std::deque<Search> tagged_;  // a deque: a search added leaves the lists given out in place
  mutable bool enemyGroupsKnown_ = false;
  mutable std::vector<game::EnemyGroupBehaviour*> enemyGroups_;
  mutable const engine::World* searchesOf_ = nullptr;
  mutable uint64_t searchesVersion_ = 0;
};

class Autopilot final : public engine::InputSource {
 public:
  struct Options {
    // Also taps the win screen's or the lose screen's button (soak runs go from level to level).
    bool pressResultButtons = false;
    float lookAhead = 9.0f;  // how far down the track it reads, in units
    // A deliberately bad player: it heads for what a good one avoids (tests that levels can be lost).
    bool contrary = false;
  };
  Autopilot() = default;
  explicit Autopilot(Options options) : options_(options) {}

  void Poll(double now, std::vector<engine::InputEvent>& out) override;

  // The lane it wants the leader in, for tests and debugging; nullopt when there is no leader.
  std::optional<float> lastTargetX() const { return lastTarget_; }

  // The x the leader should run at, given what lies ahead (exposed for tests).
  static float ChooseLane(engine::World& world, engine::Vec3 leader, float lookAhead, float currentTarget,
                          bool contrary = false, const KineticWatch* watch = nullptr);

 private:
  void Tap(engine::Vec2 at, std::vector<engine::InputEvent>& out);
  void Steer(double dt, std::vector<engine::InputEvent>& out);
  void Release(std::vector<engine::InputEvent>& out);
  bool TapLevelEndClaim(double now, std::vector<engine::InputEvent>& out);
  bool TapFightButton(double now, std::vector<engine::InputEvent>& out);
  // The idle city: true while the city figure is there, whatever it did this frame.
  bool PlayCity(double now, std::vector<engine::InputEvent>& out);
  void WalkTowards(engine::Vec3 from, engine::Vec3 to, std::vector<engine::InputEvent>& out);
  // Walks the city figure along route_ towards goal, planning the route again when it is stale.
  void FollowRoute(double now, const game::IdleMovement& figure, engine::Vec3 goal, std::vector<engine::InputEvent>& out);
  bool TapMultiplierBar(double now, std::vector<engine::InputEvent>& out);
  bool BuyFightUpgrades(double now, std::vector<engine::InputEvent>& out);
  bool TapControl(const engine::Button& b, double now, std::vector<engine::InputEvent>& out);

  Options options_;
  bool fingerDown_ = false;
  engine::Vec2 finger_{0.0f};
  double lastPoll_ = -1.0;
  double waitUntil_ = 0.0;
  bool pendingUp_ = false;
  std::optional<float> lastTarget_;
  engine::ObjectId sceneKey_{};  // the level's GameManager: an address may come back in the next level
  KineticWatch watch_;  // the scene the taps belong to (a reload starts over)

  // The city walk: the area it pays into, the way there, and the joystick finger.
  double citySince_ = -1.0;
  engine::Handle<engine::Component> cityArea_;
  std::vector<engine::Vec3> route_;
  bool petTried_ = false;     // one tap on the pet corner's claim button a visit
  int wheelStep_ = 0;         // 0 not yet, 1 walking there, 2 tapped its video, 3 done
  double wheelTapAt_ = 0.0;
  bool CityOffers(double now, std::vector<engine::InputEvent>& out);
  // The bus stop: walk onto it, then watch the bus count until it is full.
  bool CityBus(double now, std::vector<engine::InputEvent>& out);
  int busStep_ = 0;  // 0 not yet, 1 walking there, 2 watching it count, 3 done
  int busSeen_ = 0;  // the bus's count when last seen changing
  double busSeenAt_ = 0.0;
  double replanAt_ = 0.0;
  engine::Vec2 stickAnchor_{0.0f};
  engine::ObjectId upgradesFor_{};  // the lost level whose upgrades were bought
  int upgradesBought_ = 0;
  engine::ObjectId barAsked_{};  // the multiplier bar whose video readiness was read (an address may come back)
  bool barVideo_ = false;
  double barSeenAt_ = 0.0;
};

}  // namespace app
