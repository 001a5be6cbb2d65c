#pragma once
// Animators: a state machine per layer driven by named parameters, read by whatever draws a
// figure (current state name and normalized time), with animation events that call operations by
// name on the object's components.
//
// Update rules (once per frame, after routines, with scaled time × speed × state speed):
//  - time in the current state advances; events whose clip time was passed fire once per loop;
//  - then the first transition whose conditions hold fires: "Any" transitions first, then those of
//    the current state, in data order. A trigger is consumed by the transition that uses it.
//    Transitions are instantaneous. An "Any" transition does not re-enter the current state
//    unless it says canTransitionToSelf.
//  - speed 0 freezes the layer: no time, no events, no transitions (the pose holds).
// Bad data (unknown parameter, state or operation) is logged once per animator and skipped.
// Deactivating the object or disabling the animator keeps its state and parameters.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/asset.h"
#include "engine/component.h"
#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

enum class AnimatorParameterType { Bool, Trigger, Int, Float };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  bool defaultBool = false;
  int defaultInt = 0;
  float defaultFloat = 0.0f;
};

struct AnimatorCondition {
  enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
  std::string parameter;
  Mode mode = Mode::If;  // If: bool true or trigger set; IfNot: bool false
  float threshold = 0.0f;
};

struct AnimatorStateDef {
  std::string name;
  std::string clip;  // defaults to the state name
  float speed = 1.0f;
  bool loop = true;
  float length = 1.0f;  // seconds of the clip
};

struct AnimatorTransitionDef {
  std::string from;  // a state name, or "Any"
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.0f;  // normalized time in the source state
  bool canTransitionToSelf = false;
};

struct AnimationEventDef {
  std::string state;
  float time = 0.0f;  // seconds into the state's clip
  std::string operation;
};

struct AnimatorLayerDef {
  std::string name = "Base";
  std::string defaultState;  // first state when empty
  std::vector<AnimatorStateDef> states;
  std::vector<AnimatorTransitionDef> transitions;
  std::vector<AnimationEventDef> events;
};

// The data asset. JSON:
//  {"parameters":[{"name":"Run","type":"bool","default":false},{"name":"fly","type":"trigger"}],
//   "defaultState":"Idle",
//   "states":[{"name":"Idle","clip":"Idle","speed":1,"loop":true,"length":1.2}],
//   "transitions":[{"from":"Any","to":"Run","conditions":[{"parameter":"Run","mode":"if"}],
//                   "exitTime":0.9}],
//   "events":[{"state":"Throw","time":0.3,"operation":"DoEffect"}]}
// or {"parameters":[...],"layers":[{"name":"Base","states":[...],...}, ...]}.
// Condition modes: "if", "ifNot", "greater", "less", "equals", "notEqual" (with "threshold").
struct AnimatorController {
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayerDef> layers;

  // nullptr with *error set when the JSON has the wrong shape.
  static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& j, std::string* error);
  // Names that do not resolve (unknown states or parameters); one line each, empty when clean.
  std::vector<std::string> Problems() const;
  const AnimatorParameter* FindParameter(std::string_view name) const;
};

struct AnimatorStateInfo {
  std::string name;
  std::string clip;
  float normalizedTime = 0.0f;  // integer part counts completed loops
  float length = 0.0f;
  bool loop = true;
};

// A controller's names resolved to indices once, so a step compares no strings. Animators of one
// controller share one copy, so a crowd of them reads the same tables.
struct AnimatorCompiledLayer {
  std::vector<int> fromAny;                 // transitions from "Any", in order
  std::vector<std::vector<int>> fromState;  // per state: the transitions that name it, in order
  std::vector<std::vector<int>> eventsOf;   // per state: the events that name it, in order
  // Per state: whether a transition it may take waits for an exit time, so its choice can change
  // while the parameters stay as they are.
  std::vector<uint8_t> exitTimed;
  bool anyEvents = false;
  // Per transition, what a step tests, side by side: its state (-1 when unknown) and its conditions,
  // conditions[first, end), each with its parameter's index (-1 when unknown).
  struct Condition {
    int param;
    AnimatorCondition::Mode mode;
    float threshold;
  };
  struct Transition {
    int target;
    bool canTransitionToSelf;
    bool hasExitTime;
    float exitTime;
    uint32_t first, end;
  };
  std::vector<Transition> transitions;
  std::vector<Condition> conditions;
};

// A parameter name for calls made often (every figure, every frame): its hash is worked out when the
// id is made, at compile time for a literal, and an animator finds the parameter by comparing hashes
// before one name. An id serves every animator and every controller, before and after a change of
// controller; a name the controller lacks reports as it does by name. The id views the name, so a
// name that is not a literal must outlive it.
class AnimatorParameterId {
 public:
  constexpr explicit AnimatorParameterId(std::string_view name) : name_(name), hash_(Hash(name)) {}
  constexpr std::string_view name() const { return name_; }
  constexpr uint64_t hash() const { return hash_; }
  // FNV-1a over the name's bytes.
  static constexpr uint64_t Hash(std::string_view s) {
    uint64_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
  }

 private:
  std::string_view name_;
  uint64_t hash_;
};

// A fixed list of bools set together again and again (a figure's running pose, every frame): an
// animator looks the names up the first time it is given the list, and again only for another
// controller, then sets by index. Values and reports are those of SetBools with the same pairs.
class AnimatorBools {
 public:
  AnimatorBools(std::initializer_list<std::pair<AnimatorParameterId, bool>> values);
  const std::vector<std::pair<AnimatorParameterId, bool>>& values() const { return values_; }
  // Unique for the process, so an animator's memo never mistakes one list for another made later at
  // the same address.
  uint64_t serial() const { return serial_; }

 private:
  std::vector<std::pair<AnimatorParameterId, bool>> values_;
  uint64_t serial_;
};

class Animator : public Component {
 public:
  ENGINE_COMPONENT(Animator)
  static void Describe(TypeBuilder<Animator>& t);

  Asset<AnimatorController> controller;  // field "controller"
  float speed = 1.0f;                    // field "speed"

  void SetController(std::shared_ptr<AnimatorController> c);

  void SetBool(std::string_view name, bool v);
  bool GetBool(std::string_view name);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void SetInteger(std::string_view name, int v);
  int GetInteger(std::string_view name);
  void SetFloat(std::string_view name, float v);
  float GetFloat(std::string_view name);
  bool HasParameter(std::string_view name);
  // The same calls by id: the parameter found by its hash, one name compared.
  void SetBool(const AnimatorParameterId& id, bool v);
  bool GetBool(const AnimatorParameterId& id);
  void SetTrigger(const AnimatorParameterId& id);
  void ResetTrigger(const AnimatorParameterId& id);
  void SetInteger(const AnimatorParameterId& id, int v);
  void SetFloat(const AnimatorParameterId& id, float v);
  // Several bools, as one SetBool after another would set them, with one look-up of the controller
  // for all (a figure sets five every frame).
  void SetBools(std::initializer_list<std::pair<AnimatorParameterId, bool>> values);
  void SetBools(const AnimatorBools& values);

  // Jumps to the state at once (a state of that name, else a state playing a clip of that name).
  // With the default time a state that is already current keeps playing where it is; any other
  // state starts at 0. A given normalizedTime always restarts there.
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();
  void Play(std::string_view state, int layer = 0, float normalizedTime = kKeepTime);
  bool IsInState(std::string_view name, int layer = 0);
  std::string CurrentStateName(int layer = 0);
  std::string CurrentClipName(int layer = 0);
  float NormalizedTime(int layer = 0);
  AnimatorStateInfo GetCurrentStateInfo(int layer = 0);
  int layerCount();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // One step of the state machines; AnimatorSystem calls it every frame for active animators.
  void Advance(float dt);

 private:
  struct ParamValue {
    AnimatorParameterType type = AnimatorParameterType::Bool;
    bool b = false;
    int i = 0;
    float f = 0.0f;
  };
  struct LayerState {
    int state = -1;
    float time = 0.0f;  // seconds into the clip (already multiplied by speeds)
    // No transition held in this state with the parameters as they are, and none waits for an exit
    // time: until a parameter is set or the state changes, the search finds nothing again.
    bool settled = false;
  };
  // False when there is no controller. Every call comes by here: the usual answer, the bound
  // controller unchanged, is given inline; Rebind (re)builds the runtime state for another one.
  bool Bind() {
    const std::shared_ptr<AnimatorController>& current = controller.get();
    return (current && current == bound_) || Rebind();
  }
  bool Rebind();
  void ReportParameter(std::string_view name, const ParamValue* found, AnimatorParameterType wanted);
  ParamValue* Param(const AnimatorParameterId& id, AnimatorParameterType wanted) {
    return Bind() ? Find(id, wanted) : nullptr;
  }
  ParamValue* Param(std::string_view name, AnimatorParameterType wanted);
  // Param by id with the controller bound already.
  ParamValue* Find(const AnimatorParameterId& id, AnimatorParameterType wanted);
  ParamValue* Checked(size_t index, std::string_view name, AnimatorParameterType wanted);
  // A parameter's new value; a changed one wakes the settled layers.
  void Set(ParamValue& p, bool v);
  void Set(ParamValue& p, int v);
  void Set(ParamValue& p, float v);
  int FindState(const AnimatorLayerDef& layer, std::string_view name) const;
  using CompiledLayer = AnimatorCompiledLayer;
  void Compile();
  bool ConditionsHold(const AnimatorTransitionDef& t) const;
  bool ConditionsHold(const AnimatorTransitionDef& t, const std::vector<int>& params) const;
  bool ConditionsHold(const AnimatorCompiledLayer& cl, const AnimatorCompiledLayer::Transition& t) const;
  bool Holds(const ParamValue& p, AnimatorCondition::Mode mode, float threshold) const;
  void Unsettle();
  void FireEvents(const AnimatorLayerDef& def, const std::vector<int>& events, const LayerState& ls, float from,
                  float to);
  void EnterState(size_t layer, int state, float normalizedTime);
  void Transit(size_t layer, const AnimatorCompiledLayer& cl, int stateBefore, float normalized);
  // Advance's step when some layer has events: kept out of line, as most controllers have none.
  [[gnu::noinline]] void AdvanceWithEvents(float dt);
  void ReportOnce(const std::string& message);

  std::shared_ptr<AnimatorController> bound_;
  std::vector<std::string> paramNames_;
  std::vector<uint64_t> paramHashes_;  // AnimatorParameterId::Hash of each name
  std::vector<ParamValue> params_;
  std::vector<LayerState> layers_;
  std::shared_ptr<const std::vector<CompiledLayer>> compiled_;
  bool quiet_ = false;  // no layer of the bound controller has events
  // Per AnimatorBools given since the controller was bound: each pair's parameter index, -1 where
  // the name is missing or not a bool (reported when looked up).
  struct BoolsAt {
    uint64_t serial;
    std::vector<int> at;
  };
  std::vector<BoolsAt> boolsAt_;
  const std::vector<int>& IndicesOf(const AnimatorBools& values);
  std::set<std::string> reported_;
};

class AnimatorSystem final : public System {
 public:
  void Update() override;
  // The tables compiled for a controller, shared while it lives; null when none is kept yet.
  std::shared_ptr<const std::vector<AnimatorCompiledLayer>> Compiled(const std::shared_ptr<AnimatorController>& c);
  void Keep(const std::shared_ptr<AnimatorController>& c, std::shared_ptr<const std::vector<AnimatorCompiledLayer>> t);
  // Enabled animators of active objects, in the order a search of the scene by type finds them.
  void Enlist(Animator& a);
  void Delist(Animator& a);

 private:
  std::vector<Animator*> running_;
  std::vector<Animator*> stepping_;  // the frame's copy: an animation event may change the list
  struct Entry {
    std::weak_ptr<AnimatorController> controller;  // a freed controller's address may come back
    std::shared_ptr<const std::vector<AnimatorCompiledLayer>> tables;
  };
  std::vector<Entry> compiled_;
};

}  // namespace engine
