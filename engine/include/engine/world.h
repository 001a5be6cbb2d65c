#pragma once
// The one engine world: objects, time, the frame, scene loading and the plug-in systems.
//
// World::Frame(realDt) runs, in this order:
//   1. time advances (real dt capped at Time::maximumDeltaTime, then scaled by timeScale);
//      systems BeginFrame (input poll)
//   2. Start of every component that is due (enabled, active, not started yet)
//   3. fixed steps: the accumulator gets the scaled dt; while it holds a fixedDeltaTime, one step:
//      systems PreFixed, every FixedUpdate, systems Step(fixedDt) (physics), systems PostStep
//      (trigger and collision events). The dt cap bounds the steps of one frame (17 at the
//      defaults), so a slow frame cannot snowball into ever slower frames; at a large timeScale
//      Time::maxFixedStepsPerFrame bounds them too and the time beyond it is dropped.
//   4. every Update
//   5. routines resume, then due invokes fire
//   6. systems Update (tweens, animators)
//   7. every LateUpdate, then systems LateUpdate
//   8. end of frame: due delayed destroys, then all destroys (OnDisable, OnDestroy, memory freed),
//      systems EndFrame, then a requested scene load.
// Components created during a pass are not called by that pass. Nothing here touches a window:
// the world runs headless, frame by frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/reflect.h"
#include "engine/routine.h"

namespace engine {

struct Time {
  float deltaTime = 0.0f;          // scaled; equals fixedDeltaTime inside FixedUpdate
  float unscaledDeltaTime = 0.0f;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  int maxFixedStepsPerFrame = 50;
  float time = 0.0f;               // scaled seconds since the world began
  float unscaledTime = 0.0f;
  float fixedTime = 0.0f;
  double timeAsDouble = 0.0;
  double unscaledTimeAsDouble = 0.0;
  uint64_t frameCount = 0;         // frames begun so far (1 during the first frame)
  float timeScale = 1.0f;
  int targetFrameRate = -1;        // the game sets it; the headless loop does not pace by it
  bool inFixedStep = false;
};

class World;

namespace detail {
template <class T>
void* CastTo(Component& c) {
  return dynamic_cast<T*>(&c);
}
}  // namespace detail

// Engine parts the core does not know (physics, tweens, animator, input, particles) plug in here.
// Hooks run in order of Order(), then registration order.
class System {
 public:
  virtual ~System() = default;
  virtual int Order() const { return 0; }
  virtual void BeginFrame() {}
  virtual void PreFixed() {}
  virtual void Step(float /*fixedDt*/) {}
  virtual void PostStep() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void EndFrame() {}
  virtual void BeforeSceneUnload() {}  // the scene's objects are still alive
  World& world() const { return *world_; }

 private:
  friend class World;
  World* world_ = nullptr;
};

// Holds back Awake/OnEnable of everything created inside it until it ends, so fields can be set
// first. Nests.
class CreationBatch {
 public:
  explicit CreationBatch(World& w);
  ~CreationBatch();
  CreationBatch(const CreationBatch&) = delete;
  CreationBatch& operator=(const CreationBatch&) = delete;

 private:
  World& world_;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The newest live world; tests make their own.
  static World& Current();
  static bool HasCurrent();

  // Objects.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // A root in the prefab store: never updated or found, survives scene loads.
  GameObject* CreatePrefab(std::string name);
  // Deep copy with components (by type info) and internal references remapped; references to
  // things outside the copied tree are kept. The copy is never a prefab.
  GameObject* Instantiate(const GameObject& original, Vec3 position, Quat rotation, Transform* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr,
                          bool worldPositionStays = false);
  // Null is ignored. Everything under obj at the call dies with it, also if moved elsewhere before
  // the end of the frame; so does anything moved under it meanwhile.
  void Destroy(GameObject* obj, float delaySeconds = 0.0f);
  void Destroy(Component* c);
  // Immediate, for tools and teardown; not for use inside callbacks of the object itself.
  void DestroyImmediate(GameObject* obj);
  void DontDestroyOnLoad(GameObject* obj);  // marks the object's root

  // Searches see live, active scene objects only.
  GameObject* Find(std::string_view pathOrName) const;  // "Menu/MenuCanvas/WinUI" or "WinUI"
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;  // creation order
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  std::vector<GameObject*> roots() const;  // scene roots, creation order, prefabs excluded
  size_t objectCount() const;              // live scene objects
  // Changes whenever what a search finds may change: objects or components added or dying,
  // activation, parent or sibling order, tags. Caches of such searches compare it.
  uint64_t hierarchyVersion() const;

  // Calls f on each component of obj that is not being destroyed (and enabled, unless
  // includeDisabled); physics delivers trigger and collision events through it.
  void ForEachReceiver(GameObject& obj, const std::function<void(Component&)>& f,
                       bool includeDisabled = true);

  // Time and the frame.
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  void Frame(float realDeltaSeconds);
  void RunFrames(int n, float realDeltaSeconds);
  // The application is closing: OnApplicationQuit on every active, enabled scene component.
  void Quit();

  // Scenes: the load happens at the end of the frame, once however often it was asked for.
  void LoadScene(std::string name);
  void SetSceneLoader(std::function<void(World&, const std::string&)> loader);
  const std::string& activeSceneName() const { return activeScene_; }
  bool sceneLoadPending() const { return !pendingScene_.empty(); }
  void LoadSceneNow(const std::string& name);  // start-up and tests: unload and build at once

  // Systems.
  template <class S>
  S& system();
  template <class S>
  S* findSystem() const;
  System& AddSystem(std::type_index key, std::unique_ptr<System> s);
  System* FindSystem(std::type_index key) const;

  Random& random() { return random_; }
  Logger& log() { return log_; }
  Registry& registry() { return registry_; }

  // Routines and invokes (Component forwards here).
  RoutineHandle StartRoutine(Component& owner, Routine r);
  void StopRoutine(const RoutineHandle& h);
  void StopRoutinesOf(const Component& owner);
  void Invoke(Component& c, std::string_view op, float delay, float rate);
  void CancelInvoke(const Component& c, std::string_view op);  // empty op = all
  bool IsInvoking(const Component& c, std::string_view op) const;  // empty op = any

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class CreationBatch;
  struct Impl;
  void OnAttached(Component& c);
  void OnActiveChanged(GameObject& g);
  void OnParentChanged(GameObject& g);
  void OnSiblingOrderChanged();
  void OnEnabledChanged(Component& c);
  void OnTagChanged(GameObject& g, const std::string& before);
  // The active scene's components of one type, in search order; rebuilt only after the scene changed
  // (objects or components added or dying, activation), so per-frame searches cost no scan.
  const std::vector<void*>& ActiveOfType(std::type_index type, void* (*cast)(Component&)) const;
  void FlushDestroys();
  void UnloadScene();
  void ResumeRoutines();
  void FireInvokes();
  const std::vector<GameObject*>& liveObjects() const;

  std::unique_ptr<Impl> impl_;
  Time time_;
  Random random_;
  Logger log_;
  Registry registry_;
  std::string activeScene_;
  std::string pendingScene_;
};

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  if (!includeInactive) {
    const std::vector<void*>& found = ActiveOfType(typeid(T), &detail::CastTo<T>);
    return found.empty() ? nullptr : static_cast<T*>(found.front());
  }
  for (GameObject* g : liveObjects()) {
    if (g->isPrefab() || g->isDestroying()) continue;
    if (T* t = g->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive) {
    const std::vector<void*>& found = ActiveOfType(typeid(T), &detail::CastTo<T>);
    out.reserve(found.size());
    for (void* p : found) out.push_back(static_cast<T*>(p));
    return out;
  }
  for (GameObject* g : liveObjects()) {
    if (g->isPrefab() || g->isDestroying()) continue;
    for (T* t : g->GetComponents<T>()) out.push_back(t);
  }
  return out;
}

template <class S>
S* World::findSystem() const {
  return static_cast<S*>(FindSystem(std::type_index(typeid(S))));
}

template <class S>
S& World::system() {
  if (S* s = findSystem<S>()) return *s;
  return static_cast<S&>(AddSystem(std::type_index(typeid(S)), std::make_unique<S>()));
}

// GetComponentsInChildren kept across frames: searched again only when the world's hierarchy
// changed since, so an unchanged subtree costs one compare. The list is valid until the next change.
template <class T>
class ChildrenSearchCache {
 public:
  const std::vector<T*>& Get(const GameObject& obj, bool includeInactive = false) {
    const uint64_t version = obj.world().hierarchyVersion();
    if (of_ != &obj || version != version_ || includeInactive != includeInactive_) {
      found_ = obj.GetComponentsInChildren<T>(includeInactive);
      of_ = &obj;
      version_ = version;
      includeInactive_ = includeInactive;
    }
    return found_;
  }

 private:
  const GameObject* of_ = nullptr;
  uint64_t version_ = 0;
  bool includeInactive_ = false;
  std::vector<T*> found_;
};

// Shorthands on the current world, for game code.
inline GameObject* Instantiate(const GameObject& original, Vec3 position, Quat rotation,
                               Transform* parent = nullptr) {
  return World::Current().Instantiate(original, position, rotation, parent);
}
inline GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr) {
  return World::Current().Instantiate(original, parent);
}
inline void Destroy(GameObject* obj, float delaySeconds = 0.0f) { World::Current().Destroy(obj, delaySeconds); }
inline void Destroy(Component* c) { World::Current().Destroy(c); }
inline const Time& GetTime() { return World::Current().time(); }

}  // namespace engine
