#include "runtime/trace.h"

namespace app {

void Trace::Write(std::string_view type, const nlohmann::ordered_json& fields) {
  nlohmann::ordered_json line;
  line["frame"] = frame_;
  // Rounded to the microsecond so the text does not depend on float printing details.
  line["t"] = static_cast<double>(static_cast<int64_t>(t_ * 1e6 + (t_ >= 0 ? 0.5 : -0.5))) / 1e6;
  line["type"] = type;
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  // Flushed per line: a process killed at any moment leaves every line it reported.
  out_.flush();
  ++lines_;
}

}  // namespace app
