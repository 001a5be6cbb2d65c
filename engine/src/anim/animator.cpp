/*
 * Plays state machines: each animator binds a controller, copies its parameters into values of its
 * own, and keeps one current state and time per layer. Names are resolved into index tables once
 * per controller and shared between animators through the system, so a step works on integers.
 * Setters change values and wake layers that had nothing left to check; the system's Update then
 * moves each layer's time, fires the events it passed and takes at most one transition per layer.
 * Set parameters before that Update if the same frame should react to them.
 */
#include "engine/animator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "engine/log.h"
#include "engine/scene_order.h"

namespace engine {

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("controller", &Animator::controller);
  t.Field("speed", &Animator::speed);
}

void Animator::SetController(std::shared_ptr<AnimatorController> c) { controller = Asset<AnimatorController>(std::move(c)); }

// The message text is the key, so the same problem met every frame is logged once per animator,
// while a different name or layer gives a new line. Binding another controller does not empty the
// set.
void Animator::ReportOnce(const std::string& message) {
  if (!reported_.insert(message).second) return;
  Warn(gameObject().name() + ": Animator: " + message);
}

// Makes the animator's state match the controller it now holds. The comparison is by object, so a
// controller edited in place keeps the values and tables of its first binding. A real change drops
// everything: parameters return to their defaults and each layer to its default state.
bool Animator::Rebind() {
  std::shared_ptr<AnimatorController> c = controller.get();
  if (!c) {
    ReportOnce(controller.path.empty() ? "no controller" : "controller \"" + controller.path + "\" not found");
    // Forgetting the old controller means that a later return to it counts as new and rebuilds
    // everything.
    bound_.reset();
    return false;
  }
  if (c == bound_) return true;
  bound_ = std::move(c);
  // These indices point into the old parameter list and would set wrong values under the new one.
  boolsAt_.clear();
  paramNames_.clear();
  paramHashes_.clear();
  params_.clear();
  // The three lists run in parallel: index i is the same parameter in the names, the hashes and
  // the values, and the compiled conditions use that index too.
  for (const auto& p : bound_->parameters) {
    paramNames_.push_back(p.name);
    paramHashes_.push_back(AnimatorParameterId::Hash(p.name));
    ParamValue v;
    v.type = p.type;
    v.b = p.defaultBool;
    v.i = p.defaultInt;
    v.f = p.defaultFloat;
    params_.push_back(v);
  }
  layers_.assign(bound_->layers.size(), LayerState{});
  for (size_t li = 0; li < bound_->layers.size(); ++li) {
    const AnimatorLayerDef& l = bound_->layers[li];
    // An empty default name picks state 0, and so does a name that is not found, through the next
    // line. Only a layer without states ends at -1, which the step and the state queries skip.
    int s = l.defaultState.empty() ? (l.states.empty() ? -1 : 0) : FindState(l, l.defaultState);
    if (s < 0 && !l.states.empty()) s = 0;
    if (s < 0) ReportOnce("layer \"" + l.name + "\" has no states");
    layers_[li].state = s;
  }
  for (const std::string& p : bound_->Problems()) ReportOnce(p);
  Compile();
  // Decides which path Advance takes. Only events attached to an existing state count, since
  // others can never fire.
  quiet_ = std::none_of(compiled_->begin(), compiled_->end(), [](const CompiledLayer& l) { return l.anyEvents; });
  return true;
}

// Turns the controller's names into indices. Parameter indices follow the controller's own order,
// so they are the same for every animator bound to it and one set of tables serves them all.
void Animator::Compile() {
  AnimatorSystem& system = world().system<AnimatorSystem>();
  if (auto shared = system.Compiled(bound_)) {
    compiled_ = std::move(shared);
    return;
  }
  auto out = std::make_shared<std::vector<CompiledLayer>>();
  // A missing parameter becomes -1, which makes its condition fail. If two share a name, the first
  // one is used, as in the look-ups by name.
  auto paramIndex = [&](const std::string& name) {
    auto it = std::find(paramNames_.begin(), paramNames_.end(), name);
    return it == paramNames_.end() ? -1 : static_cast<int>(it - paramNames_.begin());
  };
  for (const AnimatorLayerDef& l : bound_->layers) {
    CompiledLayer cl;
    cl.fromState.resize(l.states.size());
    cl.eventsOf.resize(l.states.size());
    for (size_t ti = 0; ti < l.transitions.size(); ++ti) {
      const AnimatorTransitionDef& t = l.transitions[ti];
      // "Any" is a reserved source name. Such transitions are kept in one list per layer and tried
      // before those of the current state.
      if (t.from == "Any") {
        cl.fromAny.push_back(static_cast<int>(ti));
      } else {
        // A source name shared by several states attaches the transition to each of them. List
        // order is kept because the first transition that holds wins.
        for (size_t s = 0; s < l.states.size(); ++s)
          if (l.states[s].name == t.from) cl.fromState[s].push_back(static_cast<int>(ti));
      }
      // All conditions of a layer lie in one array and each transition owns a half-open range of
      // it. With two conditions on the first transition and one on the second, the ranges are [0,
      // 2) and [2, 3).
      const auto first = static_cast<uint32_t>(cl.conditions.size());
      for (const AnimatorCondition& c : t.conditions)
        cl.conditions.push_back({paramIndex(c.parameter), c.mode, c.threshold});
      cl.transitions.push_back({FindState(l, t.to), t.canTransitionToSelf, t.hasExitTime, t.exitTime, first,
                                static_cast<uint32_t>(cl.conditions.size())});
    }
    for (size_t ei = 0; ei < l.events.size(); ++ei)
      for (size_t s = 0; s < l.states.size(); ++s)
        if (l.states[s].name == l.events[ei].state) cl.eventsOf[s].push_back(static_cast<int>(ei));
    auto waits = [&](const std::vector<int>& list) {
      return std::any_of(list.begin(), list.end(),
                         [&](int ti) { return cl.transitions[static_cast<size_t>(ti)].hasExitTime; });
    };
    // Marks states from which some transition depends on time. Their layers must be checked at
    // each step, because an answer of "no" can change without any parameter changing.
    cl.exitTimed.resize(l.states.size());
    for (size_t s = 0; s < l.states.size(); ++s) {
      cl.exitTimed[s] = waits(cl.fromAny) || waits(cl.fromState[s]);
      cl.anyEvents = cl.anyEvents || !cl.eventsOf[s].empty();
    }
    out->push_back(std::move(cl));
  }
  compiled_ = std::move(out);
  system.Keep(bound_, compiled_);
}

// By hash first: a name is compared only where its hash matches, so a look-up costs one compare of
// names however many parameters come before.
Animator::ParamValue* Animator::Find(const AnimatorParameterId& id, AnimatorParameterType wanted) {
  const uint64_t hash = id.hash();
  for (size_t i = 0; i < paramHashes_.size(); ++i)
    if (paramHashes_[i] == hash && detail::SameText(paramNames_[i], id.name())) return Checked(i, id.name(), wanted);
  ReportParameter(id.name(), nullptr, wanted);
  return nullptr;
}

Animator::ParamValue* Animator::Param(std::string_view name, AnimatorParameterType wanted) {
  if (!Bind()) return nullptr;
  for (size_t i = 0; i < paramNames_.size(); ++i)
    if (paramNames_[i] == name) return Checked(i, name, wanted);
  ReportParameter(name, nullptr, wanted);
  return nullptr;
}

// Takes an index that was already matched by name and hands out the value only if the type fits,
// so a bool setter cannot write to a trigger, although both are stored in the same member.
Animator::ParamValue* Animator::Checked(size_t index, std::string_view name, AnimatorParameterType wanted) {
  if (params_[index].type == wanted) return &params_[index];
  ReportParameter(name, &params_[index], wanted);
  return nullptr;
}

void Animator::ReportParameter(std::string_view name, const ParamValue* found, AnimatorParameterType wanted) {
  if (!found) {
    ReportOnce("parameter \"" + std::string(name) + "\" does not exist");
    return;
  }
  // The order must follow the values of AnimatorParameterType, which index this table.
  static const char* kNames[] = {"bool", "trigger", "int", "float"};
  ReportOnce("parameter \"" + std::string(name) + "\" is a " + kNames[static_cast<int>(found->type)] + ", not a " +
             kNames[static_cast<int>(wanted)]);
}

// Parameters are shared by all layers, so a changed value makes every layer check its transitions
// again at its next step.
void Animator::Unsettle() {
  for (LayerState& ls : layers_) ls.settled = false;
}

void Animator::Set(ParamValue& p, bool v) {
  // Same value, same transition answers: a settled layer stays settled (figures set "run" every frame).
  if (p.b != v) Unsettle();
  p.b = v;
}
void Animator::Set(ParamValue& p, int v) {
  if (p.i != v) Unsettle();
  p.i = v;
}
void Animator::Set(ParamValue& p, float v) {
  // Bits are compared because NaN differs from itself: setting NaN each frame would otherwise wake
  // the layers each time. The price is that going from 0.0 to -0.0 counts as a change.
  if (std::bit_cast<std::uint32_t>(p.f) != std::bit_cast<std::uint32_t>(v)) Unsettle();
  p.f = v;
}

void Animator::SetBool(const AnimatorParameterId& id, bool v) {
  if (auto* p = Param(id, AnimatorParameterType::Bool)) Set(*p, v);
}
void Animator::SetBools(std::initializer_list<std::pair<AnimatorParameterId, bool>> values) {
  if (!Bind()) return;
  for (const auto& [id, v] : values)
    if (auto* p = Find(id, AnimatorParameterType::Bool)) Set(*p, v);
}

AnimatorBools::AnimatorBools(std::initializer_list<std::pair<AnimatorParameterId, bool>> values)
    : values_(values) {
  // The first serial is 1 and each new list gets the next. Unlike an address, a number is not
  // reused after a list dies, so cached indices cannot be taken for those of another list.
  static std::atomic<uint64_t> next{0};
  serial_ = ++next;
}

// Looks up a list's names the first time this animator sees it and remembers the indices until the
// controller changes. A missing or wrongly typed name is kept as -1, which holds its place so that
// index k still matches entry k of the list. The returned reference lasts until the cache grows or
// is cleared.
const std::vector<int>& Animator::IndicesOf(const AnimatorBools& values) {
  for (const BoolsAt& b : boolsAt_)
    if (b.serial == values.serial()) return b.at;
  BoolsAt b{values.serial(), {}};
  b.at.reserve(values.values().size());
  for (const auto& [id, v] : values.values()) {
    ParamValue* p = Find(id, AnimatorParameterType::Bool);
    b.at.push_back(p ? static_cast<int>(p - params_.data()) : -1);
  }
  boolsAt_.push_back(std::move(b));
  return boolsAt_.back().at;
}

void Animator::SetBools(const AnimatorBools& values) {
  if (!Bind()) return;
  const std::vector<int>& at = IndicesOf(values);
  for (size_t k = 0; k < at.size(); ++k)
    if (at[k] >= 0) Set(params_[static_cast<size_t>(at[k])], values.values()[k].second);
}
bool Animator::GetBool(const AnimatorParameterId& id) {
  auto* p = Param(id, AnimatorParameterType::Bool);
  return p && p->b;
}
void Animator::SetTrigger(const AnimatorParameterId& id) {
  // A trigger stays set until a transition that has it as a condition is taken, or until it is
  // reset. Setting it twice before that counts as once.
  if (auto* p = Param(id, AnimatorParameterType::Trigger)) Set(*p, true);
}
void Animator::ResetTrigger(const AnimatorParameterId& id) {
  if (auto* p = Param(id, AnimatorParameterType::Trigger)) Set(*p, false);
}
void Animator::SetInteger(const AnimatorParameterId& id, int v) {
  if (auto* p = Param(id, AnimatorParameterType::Int)) Set(*p, v);
}
void Animator::SetFloat(const AnimatorParameterId& id, float v) {
  if (auto* p = Param(id, AnimatorParameterType::Float)) Set(*p, v);
}

void Animator::SetBool(std::string_view name, bool v) {
  if (auto* p = Param(name, AnimatorParameterType::Bool)) Set(*p, v);
}
bool Animator::GetBool(std::string_view name) {
  auto* p = Param(name, AnimatorParameterType::Bool);
  return p && p->b;
}
void Animator::SetTrigger(std::string_view name) {
  if (auto* p = Param(name, AnimatorParameterType::Trigger)) Set(*p, true);
}
void Animator::ResetTrigger(std::string_view name) {
  if (auto* p = Param(name, AnimatorParameterType::Trigger)) Set(*p, false);
}
void Animator::SetInteger(std::string_view name, int v) {
  if (auto* p = Param(name, AnimatorParameterType::Int)) Set(*p, v);
}
int Animator::GetInteger(std::string_view name) {
  auto* p = Param(name, AnimatorParameterType::Int);
  // A missing parameter or one of another type reads as zero, and the problem is reported as it is
  // for setters.
  return p ? p->i : 0;
}
void Animator::SetFloat(std::string_view name, float v) {
  if (auto* p = Param(name, AnimatorParameterType::Float)) Set(*p, v);
}
float Animator::GetFloat(std::string_view name) {
  auto* p = Param(name, AnimatorParameterType::Float);
  return p ? p->f : 0.0f;
}
bool Animator::HasParameter(std::string_view name) {
  if (!Bind()) return false;
  // Asks about the name only, whatever the type, and reports nothing, so callers can probe for
  // optional parameters.
  return std::find(paramNames_.begin(), paramNames_.end(), name) != paramNames_.end();
}

// State names win over clip names across the whole layer, and the first match wins within each.
// Transition targets and default states come through here too, so they may also name a clip.
int Animator::FindState(const AnimatorLayerDef& layer, std::string_view name) const {
  for (size_t i = 0; i < layer.states.size(); ++i)
    if (layer.states[i].name == name) return static_cast<int>(i);
  // Game code plays "the clip another figure is playing": accept a clip name too.
  for (size_t i = 0; i < layer.states.size(); ++i)
    if (layer.states[i].clip == name) return static_cast<int>(i);
  return -1;
}

void Animator::EnterState(size_t layer, int state, float normalizedTime) {
  LayerState& ls = layers_[layer];
  ls.state = state;
  // The new state has its own transitions, so the old answer no longer applies.
  ls.settled = false;
  const float len = bound_->layers[layer].states[static_cast<size_t>(state)].length;
  // Time is kept in seconds: 0.25 into a state of length 2 starts at 0.5. Negative input starts at
  // zero, and a state of zero length starts at zero whatever is asked.
  ls.time = std::max(0.0f, normalizedTime) * len;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  if (!Bind()) return;
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) {
    ReportOnce("no layer " + std::to_string(layer));
    return;
  }
  const int s = FindState(bound_->layers[static_cast<size_t>(layer)], state);
  if (s < 0) {
    ReportOnce("no state \"" + std::string(state) + "\"");
    return;
  }
  // Without an explicit time, playing the current state again lets it run on, so this can be
  // called every frame. An explicit time restarts even the current state at that point.
  if (normalizedTime == kKeepTime && layers_[static_cast<size_t>(layer)].state == s) return;
  EnterState(static_cast<size_t>(layer), s, normalizedTime == kKeepTime ? 0.0f : normalizedTime);
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) {
  AnimatorStateInfo info;
  // With no controller, a layer out of range or a layer without states, the caller gets the empty
  // default. IsInState relies on the empty name to answer false.
  if (!Bind() || layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return info;
  const LayerState& ls = layers_[static_cast<size_t>(layer)];
  if (ls.state < 0) return info;
  const AnimatorStateDef& st = bound_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
  info.name = st.name;
  info.clip = st.clip;
  info.length = st.length;
  info.loop = st.loop;
  // Time is not wrapped for loops, so the whole part counts finished rounds: 5 seconds in a state
  // of length 2 gives 2.5.
  info.normalizedTime = st.length > 0.0f ? ls.time / st.length : 0.0f;
  return info;
}

bool Animator::IsInState(std::string_view name, int layer) {
  const auto info = GetCurrentStateInfo(layer);
  return !info.name.empty() && info.name == name;
}
std::string Animator::CurrentStateName(int layer) { return GetCurrentStateInfo(layer).name; }
std::string Animator::CurrentClipName(int layer) { return GetCurrentStateInfo(layer).clip; }
float Animator::NormalizedTime(int layer) { return GetCurrentStateInfo(layer).normalizedTime; }
int Animator::layerCount() { return Bind() ? static_cast<int>(layers_.size()) : 0; }

// Resolves the names against the parameters bound now. Needed when a transition comes from a
// controller other than the bound one, where compiled indices would not fit.
bool Animator::ConditionsHold(const AnimatorTransitionDef& t) const {
  std::vector<int> params;
  for (const AnimatorCondition& c : t.conditions) {
    auto it = std::find(paramNames_.begin(), paramNames_.end(), c.parameter);
    params.push_back(it == paramNames_.end() ? -1 : static_cast<int>(it - paramNames_.begin()));
  }
  return ConditionsHold(t, params);
}

bool Animator::Holds(const ParamValue& p, AnimatorCondition::Mode mode, float threshold) const {
  // Integers are compared as floats, which is exact up to 16777216 in size. Equals and NotEqual
  // use no tolerance, so they suit integers better than computed floats.
  const float v = p.type == AnimatorParameterType::Int ? static_cast<float>(p.i) : p.f;
  switch (mode) {
    case AnimatorCondition::Mode::If: return p.b;
    case AnimatorCondition::Mode::IfNot: return !p.b;
    case AnimatorCondition::Mode::Greater: return v > threshold;
    case AnimatorCondition::Mode::Less: return v < threshold;
    case AnimatorCondition::Mode::Equals: return v == threshold;
    case AnimatorCondition::Mode::NotEqual: return v != threshold;
  }
  return false;
}

bool Animator::ConditionsHold(const AnimatorTransitionDef& t, const std::vector<int>& params) const {
  for (size_t ci = 0; ci < t.conditions.size(); ++ci) {
    const AnimatorCondition& c = t.conditions[ci];
    if (params[ci] < 0) return false;  // reported when bound
    if (!Holds(params_[static_cast<size_t>(params[ci])], c.mode, c.threshold)) return false;
  }
  return true;
}

// An empty range holds at once: a transition without conditions is taken at the first check, or as
// soon as its exit time is reached.
bool Animator::ConditionsHold(const AnimatorCompiledLayer& cl, const AnimatorCompiledLayer::Transition& t) const {
  for (uint32_t ci = t.first; ci < t.end; ++ci) {
    const AnimatorCompiledLayer::Condition& c = cl.conditions[ci];
    if (c.param < 0) return false;  // reported when bound
    if (!Holds(params_[static_cast<size_t>(c.param)], c.mode, c.threshold)) return false;
  }
  return true;
}

void Animator::FireEvents(const AnimatorLayerDef& def, const std::vector<int>& events, const LayerState& ls,
                          float from, float to) {
  const AnimatorStateDef& st = def.states[static_cast<size_t>(ls.state)];
  // Operations are collected by value before any runs, because game code may play another state or
  // swap the controller. They run in the order of the event list, not by their times.
  std::vector<std::string> due;
  for (int ei : events) {
    const AnimationEventDef& e = def.events[static_cast<size_t>(ei)];
    if (!st.loop || st.length <= 0.0f) {
      // The span includes its start but not its end, so an event exactly on the border between two
      // steps fires in the second one only.
      if (from <= e.time && e.time < to) due.push_back(e.operation);
      continue;
    }
    // Once per loop whose copy of the event time lies in [from, to).
    double k = std::max(0.0, std::ceil((static_cast<double>(from) - e.time) / st.length));
    // Caps one event at 1000 rounds per step, so a tiny length with a large step cannot hang the
    // frame.
    for (int guard = 0; guard < 1000; ++guard, k += 1.0) {
      const double at = e.time + k * st.length;
      if (at >= to) break;
      if (at >= from) due.push_back(e.operation);
    }
  }
  for (const std::string& op : due) {
    bool called = false;
    // Snapshot: an operation may add components.
    std::vector<Handle<Component>> targets;
    for (const auto& c : gameObject().components()) targets.push_back(Handle<Component>::From(c.get()));
    for (const auto& h : targets) {
      // Each target is fetched again through its handle, since an operation called just before may
      // have destroyed it.
      Component* c = h.Get();
      if (!c || c->isDestroying() || !c->typeInfo().FindOperation(op)) continue;
      // The call stands left of the || so that it runs even when an earlier component has already
      // answered.
      called = c->CallOperation(op) || called;
    }
    if (!called) ReportOnce("animation event \"" + op + "\" in state \"" + st.name + "\": no component has it");
  }
}

// The first transition of the layer's current state that holds, taken; none leaves the layer
// settled unless one waits for an exit time.
void Animator::Transit(size_t li, const CompiledLayer& cl, int stateBefore, float normalized) {
  const AnimatorCompiledLayer::Transition* picked = nullptr;
  auto pick = [&](const std::vector<int>& candidates, bool any) {
    for (int ti : candidates) {
      const AnimatorCompiledLayer::Transition& t = cl.transitions[static_cast<size_t>(ti)];
      if (t.target < 0) continue;  // reported when bound
      if (any && t.target == stateBefore && !t.canTransitionToSelf) continue;
      // Compared with the unwrapped time, so this is a threshold and not a moment in each loop:
      // exit time 0.9 on a state of length 2 opens at 1.8 seconds and stays open in later rounds.
      if (t.hasExitTime && normalized < t.exitTime) continue;
      if (!ConditionsHold(cl, t)) continue;
      picked = &t;
      return;
    }
  };
  // "Any" transitions come first, so one that holds beats every transition of the current state.
  pick(cl.fromAny, true);
  if (!picked) pick(cl.fromState[static_cast<size_t>(stateBefore)], false);
  if (!picked) {
    layers_[li].settled = !cl.exitTimed[static_cast<size_t>(stateBefore)];
    return;
  }
  for (uint32_t ci = picked->first; ci < picked->end; ++ci) {
    // The index cannot be -1 here: a transition with an unknown parameter fails ConditionsHold and
    // is not picked. Clearing the trigger also hides it from the layers after this one in the same
    // step.
    ParamValue& p = params_[static_cast<size_t>(cl.conditions[ci].param)];
    if (p.type == AnimatorParameterType::Trigger) p.b = false;  // consumed once
  }
  // The new state begins at zero; time by which the step overshot the exit point is not carried
  // over.
  EnterState(li, picked->target, 0.0f);
}

void Animator::Advance(float dt) {
  if (!Bind() || speed == 0.0f) return;  // speed 0 holds the pose: nothing moves or fires
  if (quiet_) {
    // No events: no game code runs during the step, so the controller and its tables stay bound
    // and the step below needs none of its guards.
    const AnimatorController& c = *bound_;
    const std::vector<CompiledLayer>& compiled = *compiled_;
    for (size_t li = 0; li < layers_.size(); ++li) {
      LayerState& ls = layers_[li];
      if (ls.state < 0) continue;
      const int stateBefore = ls.state;
      const AnimatorStateDef& st = c.layers[li].states[static_cast<size_t>(stateBefore)];
      const float step = dt * speed * st.speed;
      // A zero or negative step, as when the game is paused or a speed is negative, moves nothing
      // and checks no transitions.
      if (step <= 0.0f) continue;
      ls.time += step;
      // Time has to advance before this test, since a settled layer still plays and only its
      // transition checks are skipped.
      if (ls.settled) continue;
      Transit(li, compiled[li], stateBefore, st.length > 0.0f ? ls.time / st.length : 0.0f);
    }
    return;
  }
  AdvanceWithEvents(dt);
}

// Events call game code, which may swap the controller and its tables: both are kept alive for the
// step.
void Animator::AdvanceWithEvents(float dt) {
  const std::vector<CompiledLayer>* compiled = compiled_.get();
  const AnimatorController* keep = bound_.get();
  // Holding the old controller also keeps its address from being reused, so comparing bound_ with
  // keep reliably shows a swap. The references to its layers and states used below depend on this
  // too.
  const std::shared_ptr<AnimatorController> keepAlive = bound_;
  const std::shared_ptr<const std::vector<CompiledLayer>> compiledAlive = compiled_;
  for (size_t li = 0; li < layers_.size(); ++li) {
    // An event in an earlier layer bound another controller, so the remaining layers wait for the
    // next step.
    if (bound_.get() != keep) return;
    const AnimatorLayerDef& def = bound_->layers[li];
    const CompiledLayer& cl = (*compiled)[li];
    if (layers_[li].state < 0) continue;
    const int stateBefore = layers_[li].state;
    const AnimatorStateDef& st = def.states[static_cast<size_t>(stateBefore)];
    const float from = layers_[li].time;
    const float step = dt * speed * st.speed;
    if (step <= 0.0f) continue;
    layers_[li].time += step;
    const float to = layers_[li].time;
    const std::vector<int>& events = cl.eventsOf[static_cast<size_t>(stateBefore)];
    if (!events.empty()) {
      FireEvents(def, events, layers_[li], from, to);
      // The events' own choice of state wins: the transitions below were meant for the state that
      // was left.
      if (layers_[li].state != stateBefore || layers_[li].time != to) continue;  // an event played a state
    }
    // Tested after the events, because an operation may have set a parameter and so woken the
    // layer within this very step.
    if (bound_.get() == keep && layers_[li].settled) continue;
    const float normalized = st.length > 0.0f ? to / st.length : 0.0f;

    const AnimatorTransitionDef* chosen = nullptr;
    int target = -1;
    if (bound_.get() == keep) {
      // The usual case: the tables belong to the bound controller and its parameters.
      Transit(li, cl, stateBefore, normalized);
      continue;
    }
    // An event bound another controller: its parameters meet this layer's transitions by name.
    for (int pass = 0; pass < 2 && !chosen; ++pass) {
      for (const AnimatorTransitionDef& t : def.transitions) {
        const bool any = t.from == "Any";
        if (pass == 0 ? !any : (any || t.from != st.name)) continue;
        const int to_state = FindState(def, t.to);
        if (to_state < 0) continue;  // reported when bound
        if (any && to_state == stateBefore && !t.canTransitionToSelf) continue;
        if (t.hasExitTime && normalized < t.exitTime) continue;
        if (!ConditionsHold(t)) continue;
        chosen = &t;
        target = to_state;
        break;
      }
    }
    if (!chosen) continue;
    for (const AnimatorCondition& c : chosen->conditions) {
      auto it = std::find(paramNames_.begin(), paramNames_.end(), c.parameter);
      // The name is known to be present, because ConditionsHold has just found every parameter of
      // this transition.
      ParamValue& p = params_[static_cast<size_t>(it - paramNames_.begin())];
      if (p.type == AnimatorParameterType::Trigger) p.b = false;  // consumed once
    }
    EnterState(li, target, 0.0f);
  }
}

// The first request adds the system to the world, so it exists before any animator enlists.
void Animator::Awake() { world().system<AnimatorSystem>(); }
void Animator::OnEnable() { world().system<AnimatorSystem>().Enlist(*this); }
void Animator::OnDisable() {
  // Only looks for the system and does not create one just to leave it.
  if (AnimatorSystem* s = world().findSystem<AnimatorSystem>()) s->Delist(*this);
}

void AnimatorSystem::Enlist(Animator& a) {
  InsertInSceneOrder(running_, a);
}

void AnimatorSystem::Delist(Animator& a) {
  EraseInSceneOrder(running_, a);
}

// Entries hold their controller weakly, so kept tables do not keep it alive. Expects a non-null
// controller: an expired entry also locks to null and would match a null argument.
std::shared_ptr<const std::vector<AnimatorCompiledLayer>> AnimatorSystem::Compiled(
    const std::shared_ptr<AnimatorController>& c) {
  for (const Entry& e : compiled_)
    if (e.controller.lock() == c) return e.tables;
  return nullptr;
}

void AnimatorSystem::Keep(const std::shared_ptr<AnimatorController>& c,
                          std::shared_ptr<const std::vector<AnimatorCompiledLayer>> t) {
  // Entries of controllers that have died are dropped whenever a new one is added, which bounds
  // the list without a separate clean-up.
  std::erase_if(compiled_, [](const Entry& e) { return e.controller.expired(); });
  compiled_.push_back({c, std::move(t)});
}

void AnimatorSystem::Update() {
  const float dt = world().time().deltaTime;
  // Steps over a copy, since events may enable or disable animators and so change running_. One
  // enabled during the pass first moves in the next Update, and one disabled meanwhile is skipped
  // by the check below.
  stepping_ = running_;
  for (Animator* a : stepping_) {
    if (a->enabled() && !a->isDestroying()) a->Advance(dt);
  }
}

}  // namespace engine
