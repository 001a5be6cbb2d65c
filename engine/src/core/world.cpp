// The world: objects, components and their callbacks, searches, destruction, scenes, systems, the
// frame, routines and invokes.
//
// Index (search for the section markers "// ---- NAME ----"):
//   (first)          the per-world lists (passes, types, tags) and how components enter and leave them
//   current world    construction, teardown order, World::Current
//   objects          CreateObject, CreatePrefab, the OnAttached / OnEnabledChanged / OnActiveChanged
//                    hooks, Instantiate (with reference remapping), Destroy (queued), DestroyImmediate,
//                    DontDestroyOnLoad
//   searches         Find, FindWithTag, FindGameObjectsWithTag, roots, objectCount, ForEachReceiver
//   destruction      FlushDestroys: what Destroy queued, at the end of the frame
//   scenes           UnloadScene, LoadScene, LoadSceneNow
//   systems          AddSystem, FindSystem (ordered by System::Order)
//   the frame        Frame, RunFrames, Quit
//   routines         StartRoutine, StopRoutine, StopRoutinesOf, ResumeRoutines
//   invokes          Invoke, CancelInvoke, IsInvoking, FireInvokes
#include "engine/world.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include "engine/context.h"

namespace engine {

namespace detail {
struct RoutineRecord {
  uint64_t id = 0;
  World* world = nullptr;
  ObjectId owner{};
  Routine::CoHandle top;
  std::coroutine_handle<> leaf;
  WaitKind kind = WaitKind::None;
  double resumeAt = 0.0;
  uint64_t suspendFrame = 0;
  std::function<bool()> pred;
  std::shared_ptr<RoutineStatus> status = std::make_shared<RoutineStatus>(RoutineStatus::Running);
  bool resuming = false;
  bool stopRequested = false;
};
}  // namespace detail

namespace {

struct InvokeRecord {
  ObjectId component{};
  std::string op;
  double due = 0.0;
  float rate = -1.0f;  // < 0: once
  bool cancelled = false;
};

struct DelayedDestroy {
  Handle<GameObject> object;
  double due = 0.0;
};
}  // namespace

struct World::Impl {
  std::vector<GameObject*> objects;        // owned; creation order; prefabs included
  // Per pass (FixedUpdate / Update / LateUpdate): the runnable components that override it, in
  // attach order. A component that stops being runnable leaves a hole that keeps its place, so a
  // pass never reads the flags of components it will not call.
  struct PassEntry {
    Component* c;  // null: a hole
    uint64_t seq;
  };
  std::vector<PassEntry> passes[3];
  size_t holes[3] = {0, 0, 0};
  int runningPass = -1;   // the pass being walked, and where: insertions before it shift it
  size_t passCursor = 0;
  size_t passShift = 0;   // insertions before the cursor during the current call
  uint64_t nextPassSeq = 1;
  // Bumped by every change that can alter what a search by type finds.
  uint64_t sceneVersion = 1;
  // Bumped by those changes, by every move in the hierarchy (parent, sibling order) and by tags.
  uint64_t hierarchyVersion = 1;
  struct TypeScan {
    uint64_t version = 0;
    std::vector<void*> found;
    // Per concrete class: where the cast lands from the component's address, or no match. A
    // class's layout is fixed, so one cast per class answers for all its instances.
    std::unordered_map<const std::type_info*, std::ptrdiff_t> offsets;
  };
  std::unordered_map<std::type_index, TypeScan> typeScans;
  // Objects by tag in creation order, prefabs and dying ones included (searches filter them);
  // "Untagged" is everyone's default and is searched by a scan instead.
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<GameObject*>, StringHash, std::equal_to<>> byTag;
  uint64_t nextObjectSeq = 1;
  std::vector<ObjectId> pendingStart;      // enabled and active, Start not yet run
  std::vector<ObjectId> batchAwake;        // held back by a CreationBatch
  int batchDepth = 0;
  std::vector<Handle<GameObject>> destroyQueue;
  std::vector<Handle<Component>> componentDestroyQueue;
  std::vector<DelayedDestroy> delayedDestroys;
  std::vector<std::unique_ptr<detail::RoutineRecord>> routines;
  uint64_t nextRoutineId = 1;
  std::vector<InvokeRecord> invokes;
  std::vector<std::pair<std::type_index, std::unique_ptr<System>>> systems;
  std::function<void(World&, const std::string&)> sceneLoader;
  double fixedAccumulator = 0.0;

  static void RefreshEnabled(Impl& impl, Component& c);
  static void SyncRunnable(Impl& impl, Component& c);
  static void ListIn(Impl& impl, int k, Component& c);
  static void UnlistFrom(Impl& impl, int k, Component& c);
  static void AwakeNow(Impl& impl, Component& c);
  static void FlushBatch(Impl& impl);
  static void CompactPasses(Impl& impl);
  static void Untag(Impl& impl, GameObject& g, const std::string& tag);
};

namespace {
constexpr std::string_view kUntagged = "Untagged";
constexpr std::ptrdiff_t kNoMatch = PTRDIFF_MIN;
}  // namespace

void World::Impl::Untag(Impl& impl, GameObject& g, const std::string& tag) {
  if (tag == kUntagged) return;
  auto it = impl.byTag.find(tag);
  if (it == impl.byTag.end()) return;
  std::erase(it->second, &g);
}

void World::OnTagChanged(GameObject& g, const std::string& before) {
  ++impl_->hierarchyVersion;
  Impl::Untag(*impl_, g, before);
  if (g.tag_ == kUntagged) return;
  auto& list = impl_->byTag[g.tag_];
  auto pos = std::lower_bound(list.begin(), list.end(), g.seq_,
                              [](const GameObject* o, uint64_t s) { return o->seq_ < s; });
  list.insert(pos, &g);
}

const std::vector<void*>& World::ActiveOfType(std::type_index type, void* (*cast)(Component&)) const {
  Impl::TypeScan& scan = impl_->typeScans[type];
  if (scan.version == impl_->sceneVersion) return scan.found;
  scan.version = impl_->sceneVersion;
  scan.found.clear();
  for (GameObject* g : impl_->objects) {
    if (g->prefab_ || g->destroying_ || !g->activeInHierarchy_) continue;
    for (const auto& c : g->components_) {
      if (c->destroying_) continue;
      Component& comp = *c;
      char* const base = reinterpret_cast<char*>(&comp);
      auto [it, fresh] = scan.offsets.try_emplace(&typeid(comp), kNoMatch);
      if (fresh)
        if (void* p = cast(comp)) it->second = static_cast<char*>(p) - base;
      if (it->second != kNoMatch) scan.found.push_back(base + it->second);
    }
  }
  return scan.found;
}

// ---- current world ----

// Worlds may end in any order; the newest live one is current.
World::World() : impl_(std::make_unique<Impl>()) { EngineContext::Get().worlds_.push_back(this); }

World::~World() {
  // Routine frames first: their locals may point at components.
  for (auto& r : impl_->routines)
    if (r->top) {
      r->top.destroy();
      r->top = {};
    }
  impl_->routines.clear();
  // Indexes, not iterators: a last callback may still create objects or components.
  auto& objs = impl_->objects;
  for (size_t i = 0; i < objs.size(); ++i) {
    objs[i]->destroying_ = true;
    for (auto& c : objs[i]->components_) c->destroying_ = true;
  }
  for (size_t i = 0; i < objs.size(); ++i)
    for (size_t j = 0; j < objs[i]->components_.size(); ++j) {
      Component* c = objs[i]->components_[j].get();
      if (c->onEnabled_) {
        c->onEnabled_ = false;
        c->OnDisable();
      }
    }
  for (size_t i = 0; i < objs.size(); ++i)
    for (size_t j = 0; j < objs[i]->components_.size(); ++j)
      if (objs[i]->components_[j]->awoken_) objs[i]->components_[j]->OnDestroy();
  for (auto& r : impl_->routines)
    if (r->top) r->top.destroy();
  impl_->routines.clear();
  while (!objs.empty()) {
    delete objs.back();
    objs.pop_back();
  }
  impl_->systems.clear();
  std::erase(EngineContext::Get().worlds_, this);
}

World& World::Current() {
  const std::vector<World*>& worlds = EngineContext::Get().worlds();
  if (worlds.empty()) {
    std::fputs("engine: no World exists\n", stderr);  // game code needs one; tests create their own
    std::terminate();
  }
  return *worlds.back();
}

bool World::HasCurrent() { return !EngineContext::Get().worlds().empty(); }

const std::vector<GameObject*>& World::liveObjects() const { return impl_->objects; }

// ---- objects ----

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  auto* g = new GameObject(this, std::move(name));
  g->seq_ = impl_->nextObjectSeq++;
  impl_->objects.push_back(g);
  ++impl_->sceneVersion;
  ++impl_->hierarchyVersion;
  if (parent) {
    g->prefab_ = parent->prefab_;
    g->transform_.parent_ = &parent->transform_;  // a new transform starts dirty
    parent->transform_.children_.push_back(&g->transform_);
    parent->transform_.childCleaned_ = true;
    g->activeInHierarchy_ = parent->activeInHierarchy_;
  }
  return g;
}

GameObject* World::CreatePrefab(std::string name) {
  GameObject* g = CreateObject(std::move(name));
  g->prefab_ = true;
  return g;
}

// Delivers OnEnable / OnDisable when "awake, enabled and active" flips.
void World::Impl::RefreshEnabled(Impl& impl, Component& c) {
  const bool on = c.awoken_ && c.enabled_ && !c.destroying_ && c.owner_->activeInHierarchy_ && !c.owner_->prefab_;
  if (on && !c.onEnabled_) {
    c.onEnabled_ = true;
    SyncRunnable(impl, c);
    if (!c.started_) impl.pendingStart.push_back(c.id());
    c.OnEnable();
  } else if (!on && c.onEnabled_) {
    c.onEnabled_ = false;
    SyncRunnable(impl, c);
    c.OnDisable();
  }
}

// Keeps the pass lists equal to "started, enabled and active, not being destroyed" at every
// change of those flags, so a pass calls exactly what the flags allow at the moment it gets there.
void World::Impl::SyncRunnable(Impl& impl, Component& c) {
  const bool runnable = c.started_ && c.onEnabled_ && !c.destroying_;
  if (runnable == c.runnable_) return;
  c.runnable_ = runnable;
  for (int k = 0; k < 3; ++k)
    if (c.callbacks_ & (1u << k)) {
      if (runnable) ListIn(impl, k, c);
      else UnlistFrom(impl, k, c);
    }
}

namespace {
template <class List>
auto SeqPosition(List& list, uint64_t seq) {
  return std::lower_bound(list.begin(), list.end(), seq, [](const auto& e, uint64_t s) { return e.seq < s; });
}
}  // namespace

void World::Impl::ListIn(Impl& impl, int k, Component& c) {
  auto& list = impl.passes[k];
  auto it = SeqPosition(list, c.passSeq_);
  if (it != list.end() && it->seq == c.passSeq_) {  // its own hole
    if (it->c == nullptr) --impl.holes[k];
    it->c = &c;
    return;
  }
  const size_t pos = static_cast<size_t>(it - list.begin());
  list.insert(it, PassEntry{&c, c.passSeq_});
  // Re-enabled behind the running pass's position: it waits for the next pass, as before.
  if (impl.runningPass == k && pos <= impl.passCursor) {
    ++impl.passCursor;
    ++impl.passShift;
  }
}

void World::Impl::UnlistFrom(Impl& impl, int k, Component& c) {
  auto& list = impl.passes[k];
  auto it = SeqPosition(list, c.passSeq_);
  if (it == list.end() || it->seq != c.passSeq_ || it->c != &c) return;
  it->c = nullptr;
  ++impl.holes[k];
}

void World::Impl::AwakeNow(Impl& impl, Component& c) {
  if (c.awoken_ || c.destroying_) return;
  c.awoken_ = true;
  c.Awake();
  if (!c.destroying_) RefreshEnabled(impl, c);
}

void World::OnAttached(Component& c) {
  c.passSeq_ = impl_->nextPassSeq++;
  ++impl_->sceneVersion;
  ++impl_->hierarchyVersion;
  GameObject& g = *c.owner_;
  if (g.prefab_ || !g.activeInHierarchy_) return;  // awakes when first active
  if (impl_->batchDepth > 0) {
    impl_->batchAwake.push_back(c.id());
    return;
  }
  Impl::AwakeNow(*impl_, c);
}

void World::OnEnabledChanged(Component& c) {
  if (c.awoken_) Impl::RefreshEnabled(*impl_, c);
}

namespace {
void CollectSubtree(GameObject& g, std::vector<Handle<GameObject>>& out) {
  out.push_back(Handle<GameObject>::From(&g));
  for (Transform* t : g.transform().children()) CollectSubtree(t->gameObject(), out);
}
}  // namespace

// Recomputes the cached hierarchy flag below g, then delivers the callbacks object by object.
void World::OnActiveChanged(GameObject& g) {
  std::vector<Handle<GameObject>> subtree;
  CollectSubtree(g, subtree);
  std::vector<Handle<GameObject>> changed;
  for (const auto& h : subtree) {
    GameObject* o = h.Get();
    const Transform* p = o->transform_.parent_;
    const bool now = o->activeSelf_ && (!p || p->owner_->activeInHierarchy_);
    if (now != o->activeInHierarchy_) {
      o->activeInHierarchy_ = now;
      ++impl_->sceneVersion;
      ++impl_->hierarchyVersion;
      changed.push_back(h);
    }
  }
  for (const auto& h : changed) {
    GameObject* o = h.Get();
    if (!o || o->destroying_ || o->prefab_) continue;
    std::vector<Handle<Component>> comps;
    for (auto& c : o->components_) comps.push_back(Handle<Component>::From(c.get()));
    for (const auto& ch : comps) {
      Component* c = ch.Get();
      if (!c || c->destroying_) continue;
      if (!o->activeInHierarchy_) {
        StopRoutinesOf(*c);
        Impl::RefreshEnabled(*impl_, *c);
      } else if (!c->awoken_) {
        if (impl_->batchDepth > 0) impl_->batchAwake.push_back(c->id());
        else Impl::AwakeNow(*impl_, *c);
      } else {
        Impl::RefreshEnabled(*impl_, *c);
      }
    }
  }
}

void World::OnParentChanged(GameObject& g) {
  ++impl_->hierarchyVersion;
  OnActiveChanged(g);
}

void World::OnSiblingOrderChanged() { ++impl_->hierarchyVersion; }

uint64_t World::hierarchyVersion() const { return impl_->hierarchyVersion; }

CreationBatch::CreationBatch(World& w) : world_(w) { ++world_.impl_->batchDepth; }

CreationBatch::~CreationBatch() {
  World::Impl& impl = *world_.impl_;
  if (--impl.batchDepth > 0) return;
  World::Impl::FlushBatch(impl);
}

void World::Impl::FlushBatch(Impl& impl) {
  std::vector<ObjectId> queued;
  queued.swap(impl.batchAwake);
  for (ObjectId id : queued) {
    Component* c = ResolveComponent(id);
    if (c && !c->owner_->prefab_ && c->owner_->activeInHierarchy_) AwakeNow(impl, *c);
  }
}

namespace {
// Copies one object and its subtree; components are created but not yet filled.
GameObject* CloneTree(World& w, const GameObject& src, GameObject* parent,
                      std::unordered_map<uint64_t, ObjectId>& remap,
                      std::vector<std::pair<const Component*, Component*>>& pairs) {
  GameObject* g = w.CreateObject(src.name(), nullptr);
  g->SetTag(src.tag());
  g->SetLayer(src.layer());
  g->SetActive(src.activeSelf());
  if (parent) g->transform().SetParent(&parent->transform(), false);
  g->transform().SetLocalPosition(src.transform().localPosition());
  g->transform().SetLocalRotation(src.transform().localRotation());
  g->transform().SetLocalScale(src.transform().localScale());
  auto key = [](ObjectId id) { return (static_cast<uint64_t>(id.generation) << 32) | id.index; };
  remap[key(src.id())] = g->id();
  for (const auto& c : src.components()) {
    if (c->isDestroying()) continue;
    const TypeInfo& type = c->typeInfo();
    Component* copy = g->AddComponent(type);
    if (!copy) {
      Warn("Instantiate: component " + type.name + " on " + src.name() + " cannot be created");
      continue;
    }
    copy->SetEnabled(c->enabled());
    remap[key(c->id())] = copy->id();
    pairs.emplace_back(c.get(), copy);
  }
  for (const Transform* child : src.transform().children())
    CloneTree(w, child->gameObject(), g, remap, pairs);
  return g;
}

void RemapRefs(FieldValue& v, const std::unordered_map<uint64_t, ObjectId>& remap) {
  if (ObjectRef* r = v.As<ObjectRef>()) {
    auto it = remap.find((static_cast<uint64_t>(r->id.generation) << 32) | r->id.index);
    if (it != remap.end()) r->id = it->second;
  } else if (FieldList* list = v.As<FieldList>()) {
    for (FieldValue& e : *list) RemapRefs(e, remap);
  }
}
}  // namespace

GameObject* World::Instantiate(const GameObject& original, Transform* parent, bool worldPositionStays) {
  GameObject* g = nullptr;
  {
    CreationBatch batch(*this);
    std::unordered_map<uint64_t, ObjectId> remap;
    std::vector<std::pair<const Component*, Component*>> pairs;
    g = CloneTree(*this, original, nullptr, remap, pairs);
    g->SetName(original.name() + "(Clone)");
    if (parent && !worldPositionStays) {
      g->transform().SetParent(parent, false);
    } else {
      g->transform().SetPosition(original.transform().position());
      g->transform().SetRotation(original.transform().rotation());
      if (parent) g->transform().SetParent(parent, true);
    }
    for (auto& [src, dst] : pairs)
      for (const FieldInfo& f : src->typeInfo().fields) {
        FieldValue v = f.get(*src);
        RemapRefs(v, remap);
        f.set(*dst, v);
      }
  }
  return g;
}

GameObject* World::Instantiate(const GameObject& original, Vec3 position, Quat rotation, Transform* parent) {
  GameObject* g = nullptr;
  {
    CreationBatch batch(*this);  // the pose is set before anything awakes
    g = Instantiate(original, parent, false);
    g->transform().SetPosition(position);
    g->transform().SetRotation(rotation);
  }
  return g;
}

void World::Destroy(GameObject* obj, float delaySeconds) {
  if (!obj || obj->destroying_) return;
  if (delaySeconds > 0.0f) {
    impl_->delayedDestroys.push_back({Handle<GameObject>::From(obj), time_.timeAsDouble + delaySeconds});
    return;
  }
  std::vector<Handle<GameObject>> subtree;
  CollectSubtree(*obj, subtree);
  for (const auto& h : subtree) {
    GameObject* o = h.Get();
    if (o->destroying_) continue;
    o->destroying_ = true;
    ++impl_->sceneVersion;
    ++impl_->hierarchyVersion;
    for (auto& c : o->components_) {
      if (c->destroying_) continue;
      c->destroying_ = true;
      Impl::SyncRunnable(*impl_, *c);
      StopRoutinesOf(*c);
      CancelInvoke(*c, {});
    }
    // Each one is queued: a child moved out of the tree before the end of the frame still goes.
    impl_->destroyQueue.push_back(h);
  }
}

void World::Destroy(Component* c) {
  if (!c || c->destroying_) return;
  c->destroying_ = true;
  ++impl_->sceneVersion;
  ++impl_->hierarchyVersion;
  Impl::SyncRunnable(*impl_, *c);
  StopRoutinesOf(*c);
  CancelInvoke(*c, {});
  impl_->componentDestroyQueue.push_back(Handle<Component>::From(c));
}

void World::DestroyImmediate(GameObject* obj) {
  if (!obj) return;
  Destroy(obj);
  FlushDestroys();
}

void World::DontDestroyOnLoad(GameObject* obj) {
  if (obj) obj->transform().root()->gameObject().dontDestroy_ = true;
}

// ---- searches ----

GameObject* World::Find(std::string_view path) const {
  const bool anchored = !path.empty() && path.front() == '/';
  if (anchored) path.remove_prefix(1);
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (parts.empty()) return nullptr;
  for (GameObject* g : impl_->objects) {
    if (g->prefab_ || g->destroying_ || !g->activeInHierarchy_ || g->name_ != parts.back()) continue;
    const Transform* t = &g->transform_;
    bool match = true;
    for (size_t i = parts.size() - 1; i-- > 0;) {
      t = t->parent_;
      if (!t || t->owner_->name_ != parts[i]) {
        match = false;
        break;
      }
    }
    if (match && anchored && t->parent_) match = false;
    if (match) return g;
  }
  return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  if (tag == kUntagged) {
    for (GameObject* g : impl_->objects)
      if (!g->prefab_ && !g->destroying_ && g->activeInHierarchy_ && g->tag_ == tag) return g;
    return nullptr;
  }
  auto it = impl_->byTag.find(tag);
  if (it == impl_->byTag.end()) return nullptr;
  for (GameObject* g : it->second)
    if (!g->prefab_ && !g->destroying_ && g->activeInHierarchy_) return g;
  return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  if (tag == kUntagged) {
    for (GameObject* g : impl_->objects)
      if (!g->prefab_ && !g->destroying_ && g->activeInHierarchy_ && g->tag_ == tag) out.push_back(g);
    return out;
  }
  auto it = impl_->byTag.find(tag);
  if (it == impl_->byTag.end()) return out;
  for (GameObject* g : it->second)
    if (!g->prefab_ && !g->destroying_ && g->activeInHierarchy_) out.push_back(g);
  return out;
}

std::vector<GameObject*> World::roots() const {
  std::vector<GameObject*> out;
  for (GameObject* g : impl_->objects)
    if (!g->prefab_ && !g->destroying_ && !g->transform_.parent_) out.push_back(g);
  return out;
}

size_t World::objectCount() const {
  return static_cast<size_t>(std::count_if(impl_->objects.begin(), impl_->objects.end(),
                                           [](const GameObject* g) { return !g->prefab_ && !g->destroying_; }));
}

void World::ForEachReceiver(GameObject& obj, const std::function<void(Component&)>& f, bool includeDisabled) {
  if (obj.destroying_ || obj.prefab_ || !obj.activeInHierarchy_) return;
  // Handles taken first: a receiver may add or destroy components. Most objects have a few, so
  // those stay on the stack; this runs for every contact and trigger pair of every step.
  constexpr size_t kInline = 16;
  std::array<Handle<Component>, kInline> inlineComps;
  std::vector<Handle<Component>> heapComps;
  const size_t n = obj.components_.size();
  Handle<Component>* comps = inlineComps.data();
  if (n > kInline) {
    heapComps.resize(n);
    comps = heapComps.data();
  }
  for (size_t i = 0; i < n; ++i) comps[i] = Handle<Component>::From(obj.components_[i].get());
  for (size_t i = 0; i < n; ++i) {
    Component* c = comps[i].Get();
    if (!c || c->destroying_ || !c->awoken_ || (!includeDisabled && !c->enabled_)) continue;
    f(*c);
  }
}

// ---- destruction ----

void World::FlushDestroys() {
  Impl& impl = *impl_;
  // OnDestroy may destroy more; those go in the next round.
  while (!impl.destroyQueue.empty() || !impl.componentDestroyQueue.empty()) {
    std::vector<Handle<GameObject>> objs;
    objs.swap(impl.destroyQueue);
    std::vector<Handle<Component>> comps;
    comps.swap(impl.componentDestroyQueue);

    std::vector<Handle<Component>> dying;
    std::unordered_map<const Component*, bool> seen;
    auto addDying = [&](Component* c) {
      if (seen.emplace(c, true).second) dying.push_back(Handle<Component>::From(c));
    };
    for (const auto& h : comps)
      if (Component* c = h.Get()) addDying(c);
    std::vector<Handle<GameObject>> roots;
    for (const auto& h : objs) {
      GameObject* g = h.Get();
      if (!g) continue;
      roots.push_back(h);
      std::vector<Handle<GameObject>> subtree;
      CollectSubtree(*g, subtree);
      for (const auto& sh : subtree) {
        if (!sh.Get()->destroying_) Destroy(sh.Get());  // moved under a dying parent since
        for (auto& c : sh.Get()->components_) addDying(c.get());
      }
    }
    for (const auto& h : dying)
      if (Component* c = h.Get(); c && c->onEnabled_) {
        c->onEnabled_ = false;
        Impl::SyncRunnable(impl, *c);
        c->OnDisable();
      }
    for (const auto& h : dying)
      if (Component* c = h.Get(); c && c->awoken_) c->OnDestroy();

    // Free: the pass lists lose their entries now, their holes close at the end of a frame.
    // Everything freed is unlisted, also what a last callback added to a dying object.
    auto unlist = [&impl](Component* c) {
      if (!c->runnable_) return;
      c->runnable_ = false;
      for (int k = 0; k < 3; ++k)
        if (c->callbacks_ & (1u << k)) Impl::UnlistFrom(impl, k, *c);
    };
    for (const auto& h : comps) {
      Component* c = h.Get();
      if (!c) continue;
      unlist(c);
      auto& list = c->owner_->components_;
      auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
      if (it != list.end()) list.erase(it);
    }
    std::unordered_map<const GameObject*, bool> gone;
    std::vector<GameObject*> order;
    for (const auto& h : roots) {
      GameObject* g = h.Get();
      if (!g || gone.count(g)) continue;
      g->transform_.DetachFromParent();
      std::vector<Handle<GameObject>> subtree;
      CollectSubtree(*g, subtree);
      for (const auto& sh : subtree)
        if (gone.emplace(sh.Get(), true).second) order.push_back(sh.Get());
    }
    std::erase_if(impl.objects, [&](const GameObject* g) { return gone.count(g) > 0; });
    for (GameObject* g : order) Impl::Untag(impl, *g, g->tag_);
    ++impl.sceneVersion;
    ++impl.hierarchyVersion;
    for (GameObject* g : order)
      for (auto& c : g->components_) unlist(c.get());
    for (auto it = order.rbegin(); it != order.rend(); ++it) delete *it;  // children first
  }
}

void World::UnloadScene() {
  for (auto& [key, s] : impl_->systems) s->BeforeSceneUnload();
  for (GameObject* g : roots())
    if (!g->dontDestroy_) Destroy(g);
  impl_->delayedDestroys.clear();
  FlushDestroys();
}

// ---- scenes ----

void World::LoadScene(std::string name) { pendingScene_ = std::move(name); }

void World::SetSceneLoader(std::function<void(World&, const std::string&)> loader) {
  impl_->sceneLoader = std::move(loader);
}

void World::LoadSceneNow(const std::string& name) {
  pendingScene_.clear();
  UnloadScene();
  activeScene_ = name;
  if (impl_->sceneLoader) impl_->sceneLoader(*this, name);
}

// ---- systems ----

System& World::AddSystem(std::type_index key, std::unique_ptr<System> s) {
  s->world_ = this;
  System& ref = *s;
  auto& list = impl_->systems;
  auto pos = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.second->Order() > ref.Order(); });
  list.emplace(pos, key, std::move(s));
  return ref;
}

System* World::FindSystem(std::type_index key) const {
  // Game code asks for systems many times a frame; a type's name is one pointer within the
  // program, so that compare finds it without comparing names as strings.
  for (const auto& [k, s] : impl_->systems)
    if (k.name() == key.name()) return s.get();
  for (const auto& [k, s] : impl_->systems)
    if (k == key) return s.get();
  return nullptr;
}

// ---- the frame ----

namespace {
template <class F>
void ForEachSystem(std::vector<std::pair<std::type_index, std::unique_ptr<System>>>& systems, F&& f) {
  for (size_t i = 0; i < systems.size(); ++i) f(*systems[i].second);
}
}  // namespace

// Calls cb on every runnable component of the pass list in attach order. The list may change
// under the call (the index is re-read): a component re-enabled ahead of the position is called
// this pass, one behind it the next; nothing created during the pass has started, so none is listed.
#define ENGINE_COMPONENT_PASS(impl, k, cb)                          \
  do {                                                              \
    const int savedPass = (impl).runningPass;                       \
    const size_t savedCursor = (impl).passCursor;                   \
    const size_t savedShift = (impl).passShift;                     \
    (impl).runningPass = k;                                         \
    (impl).passShift = 0;                                           \
    for (size_t i = 0; i < (impl).passes[k].size(); ++i) {          \
      Component* c = (impl).passes[k][i].c;                         \
      if (!c) continue;                                             \
      (impl).passCursor = i;                                        \
      c->cb();                                                      \
      if ((impl).passShift != 0) {                                  \
        i += (impl).passShift;                                      \
        (impl).passShift = 0;                                       \
      }                                                             \
    }                                                               \
    (impl).runningPass = savedPass;                                 \
    (impl).passCursor = savedCursor;                                \
    (impl).passShift = savedShift;                                  \
  } while (0)

void World::Impl::CompactPasses(Impl& impl) {
  for (int k = 0; k < 3; ++k) {
    auto& list = impl.passes[k];
    if (impl.holes[k] == 0 || impl.holes[k] * 4 < list.size()) continue;  // amortised
    std::erase_if(list, [](const PassEntry& e) { return e.c == nullptr; });
    impl.holes[k] = 0;
  }
}

void World::Frame(float realDeltaSeconds) {
  Impl& impl = *impl_;
  const float real = realDeltaSeconds > 0.0f ? realDeltaSeconds : 0.0f;
  const float capped = std::min(real, time_.maximumDeltaTime);
  const float scale = time_.timeScale > 0.0f ? time_.timeScale : 0.0f;
  ++time_.frameCount;
  time_.unscaledDeltaTime = real;
  time_.unscaledTimeAsDouble += static_cast<double>(real);
  time_.unscaledTime = static_cast<float>(time_.unscaledTimeAsDouble);
  time_.deltaTime = capped * scale;
  time_.timeAsDouble += static_cast<double>(time_.deltaTime);
  time_.time = static_cast<float>(time_.timeAsDouble);

  ForEachSystem(impl.systems, [](System& s) { s.BeginFrame(); });

  // Start, for everything that became enabled and active since the last frame.
  std::vector<ObjectId> starting;
  starting.swap(impl.pendingStart);
  for (ObjectId id : starting) {
    Component* c = ResolveComponent(id);
    if (c && !c->started_ && c->onEnabled_ && !c->destroying_) {
      c->started_ = true;
      Impl::SyncRunnable(impl, *c);
      c->Start();
    }
  }

  // Fixed steps. The tolerance keeps float dt that are multiples of the step from losing one.
  const float frameDt = time_.deltaTime;
  const double fixedDt = static_cast<double>(time_.fixedDeltaTime);
  if (fixedDt > 0.0) {
    impl.fixedAccumulator += static_cast<double>(frameDt);
    for (int step = 0; impl.fixedAccumulator + 1e-7 >= fixedDt; ++step) {
      if (step >= time_.maxFixedStepsPerFrame) {
        impl.fixedAccumulator = 0.0;
        break;
      }
      impl.fixedAccumulator -= fixedDt;
      time_.fixedTime += time_.fixedDeltaTime;
      time_.inFixedStep = true;
      time_.deltaTime = time_.fixedDeltaTime;
      ForEachSystem(impl.systems, [](System& s) { s.PreFixed(); });
      ENGINE_COMPONENT_PASS(impl, 0, FixedUpdate);
      ForEachSystem(impl.systems, [&](System& s) { s.Step(time_.fixedDeltaTime); });
      ForEachSystem(impl.systems, [](System& s) { s.PostStep(); });
      time_.inFixedStep = false;
      time_.deltaTime = frameDt;
    }
    if (impl.fixedAccumulator < 0.0) impl.fixedAccumulator = 0.0;
  }

  ENGINE_COMPONENT_PASS(impl, 1, Update);
  ResumeRoutines();
  FireInvokes();
  ForEachSystem(impl.systems, [](System& s) { s.Update(); });
  ENGINE_COMPONENT_PASS(impl, 2, LateUpdate);
  ForEachSystem(impl.systems, [](System& s) { s.LateUpdate(); });

  // End of frame.
  const size_t nDelayed = impl.delayedDestroys.size();
  for (size_t i = 0; i < nDelayed; ++i) {
    DelayedDestroy& d = impl.delayedDestroys[i];
    if (d.due <= time_.timeAsDouble) {
      GameObject* g = d.object.Get();
      d.object.Reset();
      if (g) Destroy(g);
    }
  }
  std::erase_if(impl.delayedDestroys, [](const DelayedDestroy& d) { return !d.object.Get(); });
  FlushDestroys();
  ForEachSystem(impl.systems, [](System& s) { s.EndFrame(); });
  if (!pendingScene_.empty()) {
    const std::string name = pendingScene_;
    LoadSceneNow(name);
  }
  Impl::CompactPasses(impl);
}
#undef ENGINE_COMPONENT_PASS

void World::Quit() {
  // A copy: a callback may create or destroy objects.
  const std::vector<GameObject*> objects = impl_->objects;
  std::vector<Handle<Component>> receivers;
  for (GameObject* g : objects) {
    if (g->isPrefab() || g->isDestroying() || !g->activeInHierarchy()) continue;
    for (Component* c : g->GetComponents<Component>()) receivers.push_back(Handle<Component>::From(c));
  }
  for (const Handle<Component>& h : receivers)
    if (Component* c = h.Get(); c && c->isActiveAndEnabled() && !c->isDestroying()) c->OnApplicationQuit();
}

void World::RunFrames(int n, float realDeltaSeconds) {
  for (int i = 0; i < n; ++i) Frame(realDeltaSeconds);
}

// ---- routines ----

namespace {
void FinishRoutine(detail::RoutineRecord& r, RoutineStatus status) {
  if (r.top) {
    r.top.destroy();  // frees nested children too: they live in the parent's frame
    r.top = {};
  }
  r.leaf = {};
  r.pred = nullptr;
  *r.status = status;
}

// Runs the routine until it suspends or ends; a stop asked for meanwhile takes effect after.
void ResumeRecord(detail::RoutineRecord& r) {
  r.resuming = true;
  r.kind = detail::WaitKind::None;
  std::coroutine_handle<> leaf = r.leaf;
  leaf.resume();
  r.resuming = false;
  if (r.stopRequested) FinishRoutine(r, RoutineStatus::Aborted);
  else if (r.top && r.top.done()) FinishRoutine(r, *r.status == RoutineStatus::Aborted ? RoutineStatus::Aborted
                                                                                      : RoutineStatus::Succeeded);
}

void RequestStop(detail::RoutineRecord& r) {
  if (!r.top) return;
  if (r.resuming) r.stopRequested = true;
  else FinishRoutine(r, RoutineStatus::Aborted);
}
}  // namespace

RoutineHandle World::StartRoutine(Component& owner, Routine r) {
  if (!r.valid() || owner.destroying_ || !owner.owner_->activeInHierarchy_ || owner.owner_->prefab_) return {};
  auto rec = std::make_unique<detail::RoutineRecord>();
  rec->id = impl_->nextRoutineId++;
  rec->world = this;
  rec->owner = owner.id();
  rec->top = r.release();
  rec->top.promise().root = rec.get();
  rec->leaf = rec->top;
  detail::RoutineRecord& ref = *rec;
  impl_->routines.push_back(std::move(rec));
  RoutineHandle handle(ref.status, ref.id);
  ResumeRecord(ref);
  return handle;
}

void World::StopRoutine(const RoutineHandle& h) {
  for (auto& r : impl_->routines)
    if (r->id == h.id()) RequestStop(*r);
}

void World::StopRoutinesOf(const Component& owner) {
  for (size_t i = 0; i < impl_->routines.size(); ++i) {
    detail::RoutineRecord& r = *impl_->routines[i];
    if (r.owner == owner.id()) RequestStop(r);
  }
}

void World::ResumeRoutines() {
  auto& list = impl_->routines;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    detail::RoutineRecord* r = list[i].get();
    if (!r->top) continue;
    Component* owner = ResolveComponent(r->owner);
    if (!owner || owner->destroying_ || !owner->owner_->activeInHierarchy_) {
      FinishRoutine(*r, RoutineStatus::Aborted);
      continue;
    }
    if (time_.frameCount <= r->suspendFrame) continue;
    bool ready = false;
    switch (r->kind) {
      case detail::WaitKind::None:
      case detail::WaitKind::Frame: ready = true; break;
      case detail::WaitKind::Seconds: ready = time_.timeAsDouble >= r->resumeAt; break;
      case detail::WaitKind::RealSeconds: ready = time_.unscaledTimeAsDouble >= r->resumeAt; break;
      case detail::WaitKind::Until: ready = !r->pred || r->pred(); break;
      case detail::WaitKind::While: ready = !r->pred || !r->pred(); break;
    }
    // The condition may have stopped this routine.
    if (ready && r->top) ResumeRecord(*r);
  }
  std::erase_if(list, [](const std::unique_ptr<detail::RoutineRecord>& r) { return !r->top; });
}

namespace detail {
void SuspendOn(RoutineRecord* root, std::coroutine_handle<> leaf, WaitKind kind, double seconds,
               std::function<bool()> pred) {
  if (!root) return;
  root->leaf = leaf;
  root->kind = kind;
  root->pred = std::move(pred);
  const Time& t = root->world->time();
  root->suspendFrame = t.frameCount;
  root->resumeAt = (kind == WaitKind::RealSeconds ? t.unscaledTimeAsDouble : t.timeAsDouble) + seconds;
}
}  // namespace detail

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(CoHandle h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation && !(p.root && p.root->stopRequested)) {
    if (p.root) p.root->leaf = p.continuation;
    return p.continuation;
  }
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  // A throwing routine ends as aborted; the game keeps running.
  try {
    throw;
  } catch (const std::exception& e) {
    Warn(std::string("Routine aborted by exception: ") + e.what());
  } catch (...) {
    Warn("Routine aborted by exception");
  }
  if (root) root->stopRequested = true;  // the parents end too
}

std::coroutine_handle<> Routine::await_suspend(CoHandle parent) noexcept {
  promise_type& child = h_.promise();
  child.root = parent.promise().root;
  child.continuation = parent;
  if (child.root) child.root->leaf = h_;
  return h_;
}

// ---- invokes ----

void World::Invoke(Component& c, std::string_view op, float delay, float rate) {
  if (c.destroying_) return;
  if (!c.typeInfo().FindOperation(op)) {
    Warn("Invoke: " + c.typeInfo().name + " has no operation " + std::string(op));
    return;
  }
  impl_->invokes.push_back({c.id(), std::string(op), time_.timeAsDouble + std::max(0.0f, delay), rate, false});
}

void World::CancelInvoke(const Component& c, std::string_view op) {
  for (InvokeRecord& r : impl_->invokes)
    if (r.component == c.id() && (op.empty() || r.op == op)) r.cancelled = true;
}

bool World::IsInvoking(const Component& c, std::string_view op) const {
  for (const InvokeRecord& r : impl_->invokes)
    if (!r.cancelled && r.component == c.id() && (op.empty() || r.op == op)) return true;
  return false;
}

void World::FireInvokes() {
  auto& list = impl_->invokes;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (list[i].cancelled || list[i].due > time_.timeAsDouble) continue;
    Component* c = ResolveComponent(list[i].component);
    if (!c || c->destroying_) {
      list[i].cancelled = true;
      continue;
    }
    const std::string op = list[i].op;  // the call may add invokes and move the list
    if (list[i].rate < 0.0f) {
      list[i].cancelled = true;
    } else {
      // At most once a frame; a rate below the frame time does not pile up.
      list[i].due = std::max(list[i].due + static_cast<double>(list[i].rate), time_.timeAsDouble);
      if (list[i].due <= time_.timeAsDouble) list[i].due = time_.timeAsDouble + 1e-9;
    }
    c->CallOperation(op);
  }
  std::erase_if(list, [](const InvokeRecord& r) { return r.cancelled; });
}

}  // namespace engine
