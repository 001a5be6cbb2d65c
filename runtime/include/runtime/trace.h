#pragma once
// The sim trace: JSON lines in frame order, each {"frame":F,"t":T,"type":...} followed by the
// members of its kind:
//   log       {"text": an engine log line, verbatim}
//   analytics {"call","name"?,"level","params" | "amount","finalAmount","source"}
//   service   {"call", the call's arguments}
//   haptic    {"kind": "MediumImpact"...}
//   sound     {"name": the clip of an effect or music loop that started, "gate_plus"...}
//   scene     {"name": scene name, "template": N when a level template was instantiated}
//   save      {"record": the progress record written, "ok": whether it reached the file}
//   state     {"objects": live scene objects, "digest": 16 hex digits over the scene} (sim --trace-state)
#include <cstdint>
#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app {

class Trace {
 public:
  explicit Trace(std::ostream& out) : out_(out) {}
  void SetClock(uint64_t frame, double t) {
    frame_ = frame;
    t_ = t;
  }
  // `fields` is an object whose members follow "type" in their order.
  void Write(std::string_view type, const nlohmann::ordered_json& fields);
  uint64_t lines() const { return lines_; }

 private:
  std::ostream& out_;
  uint64_t frame_ = 0;
  double t_ = 0.0;
  uint64_t lines_ = 0;
};

}  // namespace app
