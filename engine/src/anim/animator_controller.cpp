/*
 * Builds an animator controller from JSON and checks that its names fit together. FromJson reads
 * the parameters first, then hands each layer to ParseLayer, which uses the small readers to fill
 * states, transitions and events. The first failure ends the parse: false travels up to FromJson,
 * which returns null, so a half-filled controller never reaches the caller. Names that refer to
 * other entries are not looked up while parsing; Problems does that afterwards and lists what it
 * finds instead of failing.
 */
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/animator.h"

namespace engine {

namespace {

using json = nlohmann::json;

// Small readers that name the offending key in their error.
bool ReadString(const json& o, const char* key, std::string& out, bool required, std::string* error,
                const std::string& where) {
  // A missing key leaves out untouched, so the caller's default survives, and it counts as success
  // unless the string is required. A key that is present with JSON null is not missing: it fails
  // the type check below.
  if (!o.contains(key)) {
    if (required && error) *error = where + ": missing string \"" + key + "\"";
    return !required;
  }
  if (!o[key].is_string()) {
    if (error) *error = where + ": \"" + key + "\" must be a string";
    return false;
  }
  out = o[key].get<std::string>();
  return true;
}

// Numbers are optional: an absent key keeps the value already in out and succeeds. A present value
// must be numeric, so the text "1.5" is refused.
bool ReadNumber(const json& o, const char* key, float& out, std::string* error, const std::string& where) {
  if (!o.contains(key)) return true;
  if (!o[key].is_number() || !std::isfinite(o[key].get<double>())) {
    if (error) *error = where + ": \"" + key + "\" must be a number";
    return false;
  }
  out = o[key].get<float>();
  return true;
}

bool ReadBool(const json& o, const char* key, bool& out, std::string* error, const std::string& where) {
  if (!o.contains(key)) return true;
  if (!o[key].is_boolean()) {
    if (error) *error = where + ": \"" + key + "\" must be true or false";
    return false;
  }
  out = o[key].get<bool>();
  return true;
}

bool ParseMode(const std::string& s, AnimatorCondition::Mode& m) {
  static const std::pair<const char*, AnimatorCondition::Mode> kModes[] = {
      {"if", AnimatorCondition::Mode::If},           {"ifNot", AnimatorCondition::Mode::IfNot},
      {"greater", AnimatorCondition::Mode::Greater}, {"less", AnimatorCondition::Mode::Less},
      {"equals", AnimatorCondition::Mode::Equals},   {"notEqual", AnimatorCondition::Mode::NotEqual}};
  for (const auto& [name, mode] : kModes)
    if (s == name) {
      m = mode;
      return true;
    }
  return false;
}

// Appends to layer as it goes, so after a false return the layer holds whatever was read before
// the failure and must be dropped. Entry numbers in errors are zero-based and build on where: a
// bad third state in the first layer is reported as "layer 0: state 2".
bool ParseLayer(const json& j, AnimatorLayerDef& layer, std::string* error, const std::string& where) {
  if (!j.is_object()) {
    if (error) *error = where + ": must be an object";
    return false;
  }
  if (!ReadString(j, "name", layer.name, false, error, where)) return false;
  if (!ReadString(j, "defaultState", layer.defaultState, false, error, where)) return false;
  // Returns a pointer into j, or null for an absent list, so each of the three lists may be left
  // out. The contains test must come first, because operator[] on a const json object requires the
  // key to exist.
  auto listOf = [&](const char* key) -> const json* {
    if (!j.contains(key)) return nullptr;
    return &j[key];
  };
  if (const json* states = listOf("states")) {
    if (!states->is_array()) {
      if (error) *error = where + ": \"states\" must be a list";
      return false;
    }
    for (size_t i = 0; i < states->size(); ++i) {
      const json& s = (*states)[i];
      const std::string w = where + ": state " + std::to_string(i);
      if (!s.is_object()) {
        if (error) *error = w + ": must be an object";
        return false;
      }
      AnimatorStateDef st;
      if (!ReadString(s, "name", st.name, true, error, w)) return false;
      if (!ReadString(s, "clip", st.clip, false, error, w)) return false;
      // A state with no clip, or an empty one, takes its own name as the clip, so {"name": "Run"}
      // ends up with clip "Run".
      if (st.clip.empty()) st.clip = st.name;
      if (!ReadNumber(s, "speed", st.speed, error, w) || !ReadNumber(s, "length", st.length, error, w) ||
          !ReadBool(s, "loop", st.loop, error, w))
        return false;
      if (st.length < 0.0f) {
        if (error) *error = w + ": \"length\" must not be negative";
        return false;
      }
      layer.states.push_back(std::move(st));
    }
  }
  if (const json* transitions = listOf("transitions")) {
    if (!transitions->is_array()) {
      if (error) *error = where + ": \"transitions\" must be a list";
      return false;
    }
    for (size_t i = 0; i < transitions->size(); ++i) {
      const json& t = (*transitions)[i];
      const std::string w = where + ": transition " + std::to_string(i);
      if (!t.is_object()) {
        if (error) *error = w + ": must be an object";
        return false;
      }
      AnimatorTransitionDef tr;
      if (!ReadString(t, "from", tr.from, true, error, w) || !ReadString(t, "to", tr.to, true, error, w) ||
          !ReadBool(t, "canTransitionToSelf", tr.canTransitionToSelf, error, w))
        return false;
      // The presence of the key is itself information: an exitTime of 0 still sets hasExitTime,
      // while leaving the key out keeps its default. ReadNumber alone can't tell these apart,
      // since it returns true for both.
      if (t.contains("exitTime")) {
        tr.hasExitTime = true;
        if (!ReadNumber(t, "exitTime", tr.exitTime, error, w)) return false;
      }
      if (t.contains("conditions")) {
        if (!t["conditions"].is_array()) {
          if (error) *error = w + ": \"conditions\" must be a list";
          return false;
        }
        for (const json& c : t["conditions"]) {
          if (!c.is_object()) {
            if (error) *error = w + ": a condition must be an object";
            return false;
          }
          AnimatorCondition cond;
          // A condition that names no mode is read as "if", so {"parameter": "grounded"} is
          // complete on its own.
          std::string mode = "if";
          if (!ReadString(c, "parameter", cond.parameter, true, error, w) ||
              !ReadString(c, "mode", mode, false, error, w) || !ReadNumber(c, "threshold", cond.threshold, error, w))
            return false;
          if (!ParseMode(mode, cond.mode)) {
            if (error) *error = w + ": unknown condition mode \"" + mode + "\"";
            return false;
          }
          tr.conditions.push_back(std::move(cond));
        }
      }
      layer.transitions.push_back(std::move(tr));
    }
  }
  if (const json* events = listOf("events")) {
    if (!events->is_array()) {
      if (error) *error = where + ": \"events\" must be a list";
      return false;
    }
    for (size_t i = 0; i < events->size(); ++i) {
      const json& e = (*events)[i];
      const std::string w = where + ": event " + std::to_string(i);
      if (!e.is_object()) {
        if (error) *error = w + ": must be an object";
        return false;
      }
      AnimationEventDef ev;
      if (!ReadString(e, "state", ev.state, true, error, w) ||
          !ReadString(e, "operation", ev.operation, true, error, w) || !ReadNumber(e, "time", ev.time, error, w))
        return false;
      layer.events.push_back(std::move(ev));
    }
  }
  return true;
}

}  // namespace

// Accepts two shapes: a "layers" list, or one layer's fields written directly at the top level.
// error may be null; when given, it is written only on failure, so callers should test the
// returned pointer.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& j, std::string* error) {
  if (!j.is_object()) {
    if (error) *error = "an animator controller must be a JSON object";
    return nullptr;
  }
  auto c = std::make_shared<AnimatorController>();
  if (j.contains("parameters")) {
    if (!j["parameters"].is_array()) {
      if (error) *error = "\"parameters\" must be a list";
      return nullptr;
    }
    for (size_t i = 0; i < j["parameters"].size(); ++i) {
      const json& p = j["parameters"][i];
      const std::string w = "parameter " + std::to_string(i);
      if (!p.is_object()) {
        if (error) *error = w + ": must be an object";
        return nullptr;
      }
      AnimatorParameter par;
      std::string type;
      if (!ReadString(p, "name", par.name, true, error, w) || !ReadString(p, "type", type, true, error, w))
        return nullptr;
      // par is pushed only once it has been read in full, so the search sees just the earlier
      // entries and the error names the later duplicate: for names a, b, a it reports parameter 2.
      if (c->FindParameter(par.name)) {
        if (error) *error = w + ": parameter \"" + par.name + "\" declared twice";
        return nullptr;
      }
      bool ok = true;
      if (type == "bool") {
        par.type = AnimatorParameterType::Bool;
        ok = ReadBool(p, "default", par.defaultBool, error, w);
      } else if (type == "trigger") {
        par.type = AnimatorParameterType::Trigger;
      } else if (type == "int") {
        par.type = AnimatorParameterType::Int;
        // Read as a float and rounded to the nearest whole number, halves away from zero, so 2.5
        // becomes 3 and -2.5 becomes -3. If the read fails, d is still 0 and the ok test below
        // rejects the parameter.
        float d = 0.0f;
        ok = ReadNumber(p, "default", d, error, w);
        par.defaultInt = static_cast<int>(std::lround(d));
      } else if (type == "float") {
        par.type = AnimatorParameterType::Float;
        ok = ReadNumber(p, "default", par.defaultFloat, error, w);
      } else {
        if (error) *error = w + ": unknown type \"" + type + "\" (bool, trigger, int, float)";
        return nullptr;
      }
      if (!ok) return nullptr;
      c->parameters.push_back(std::move(par));
    }
  }
  if (j.contains("layers")) {
    if (!j["layers"].is_array()) {
      if (error) *error = "\"layers\" must be a list";
      return nullptr;
    }
    for (size_t i = 0; i < j["layers"].size(); ++i) {
      AnimatorLayerDef layer;
      if (!ParseLayer(j["layers"][i], layer, error, "layer " + std::to_string(i))) return nullptr;
      c->layers.push_back(std::move(layer));
    }
  } else {
    // Without "layers" the whole object is treated as layer 0, so even {} yields a controller with
    // one empty layer, whereas an empty "layers" list yields none.
    json single = j;
    single.erase("parameters");
    AnimatorLayerDef layer;
    if (!ParseLayer(single, layer, error, "layer 0")) return nullptr;
    c->layers.push_back(std::move(layer));
  }
  // Runs after everything else has parsed, so an unknown field is reported only when nothing
  // before it failed.
  for (const auto& key : j.items()) {
    static const char* kKnown[] = {"parameters", "layers", "name", "defaultState", "states", "transitions", "events"};
    bool known = false;
    for (const char* k : kKnown) known = known || key.key() == k;
    if (!known) {
      if (error) *error = "unknown field \"" + key.key() + "\"";
      return nullptr;
    }
  }
  return c;
}

// The result points into parameters, so adding to or removing from that vector can leave it
// dangling.
const AnimatorParameter* AnimatorController::FindParameter(std::string_view name) const {
  for (const auto& p : parameters)
    if (p.name == name) return &p;
  return nullptr;
}

std::vector<std::string> AnimatorController::Problems() const {
  std::vector<std::string> out;
  for (size_t li = 0; li < layers.size(); ++li) {
    const AnimatorLayerDef& l = layers[li];
    auto hasState = [&](const std::string& n) {
      for (const auto& s : l.states)
        if (s.name == n) return true;
      return false;
    };
    const std::string where = "layer \"" + l.name + "\"";
    if (!l.defaultState.empty() && !hasState(l.defaultState))
      out.push_back(where + ": default state \"" + l.defaultState + "\" does not exist");
    for (const auto& t : l.transitions) {
      // "Any" is accepted as a source without a state of that name, but it has no such exemption
      // as a target.
      if (t.from != "Any" && !hasState(t.from))
        out.push_back(where + ": transition from unknown state \"" + t.from + "\"");
      if (!hasState(t.to)) out.push_back(where + ": transition to unknown state \"" + t.to + "\"");
      for (const auto& c : t.conditions) {
        const AnimatorParameter* p = FindParameter(c.parameter);
        if (!p) out.push_back(where + ": condition on unknown parameter \"" + c.parameter + "\"");
      }
    }
    for (const auto& e : l.events)
      if (!hasState(e.state)) out.push_back(where + ": event in unknown state \"" + e.state + "\"");
  }
  return out;
}

}  // namespace engine
