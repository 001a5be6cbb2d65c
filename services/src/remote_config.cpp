#include "services/remote_config.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <cerrno>
#include <cstring>

#include "context.h"
#include "engine/json_data.h"
#include "services/services.h"

namespace services {

namespace {

std::string FloatText(float value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Objects and arrays are kept as their JSON text, the form the readers of JSON keys expect.
Json Normalise(const Json& object) {
  Json values = Json::object();
  for (const auto& [key, value] : object.items()) {
    values[key] = value.is_structured() ? Json(value.dump()) : value;
  }
  return values;
}

bool FitsFloat(double number) {
  return std::isfinite(number) && std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

RemoteConfig& RemoteConfig::GetInstance() { return Services::Current().remoteConfig(); }

bool RemoteConfig::LoadFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code ignored;
  // A folder opens like a file here and would only fail later as "cannot parse".
  if (std::filesystem::is_directory(path, ignored)) return Fail(name, "cannot read: is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    return Fail(name, std::string("cannot read: ") + (error != 0 ? std::strerror(error) : "cannot open"));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail(name, "cannot read: read error");
  return LoadText(text.str(), name);
}

bool RemoteConfig::LoadText(std::string_view text, std::string_view sourceName) {
  if (const std::string deep = engine::JsonDepthFault(text); !deep.empty()) return Fail(sourceName, "cannot parse: " + deep);
  Json parsed;
  try {
    parsed = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& error) {
    return Fail(sourceName, std::string("cannot parse: ") + error.what());
  }
  if (!parsed.is_object()) return Fail(sourceName, std::string("not a JSON object but ") + parsed.type_name());
  Clear();
  values_ = Normalise(parsed);
  return true;
}

bool RemoteConfig::Fail(std::string_view sourceName, std::string_view fault) {
  Clear();
  context_->Log(detail::OneLine("RemoteConfig: " + std::string(sourceName) + ": " + std::string(fault) +
                                "; defaults apply"));
  return false;
}

void RemoteConfig::Clear() {
  values_ = Json::object();
  reported_.clear();
}

const Json* RemoteConfig::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &*it;
}

bool RemoteConfig::Has(std::string_view key) const { return Find(key) != nullptr; }

void RemoteConfig::ReportOnce(std::string_view key, std::string_view fault, std::string_view def) {
  if (!reported_.emplace(key).second) return;
  context_->Log(detail::OneLine("RemoteConfig: \"" + std::string(key) + "\" " + std::string(fault) +
                                "; the default " + std::string(def) + " applies"));
}

std::string RemoteConfig::Get(std::string_view key, std::string_view def) {
  const Json* value = Find(key);
  if (value == nullptr) return std::string(def);
  if (value->is_string()) return value->get<std::string>();
  if (value->is_null()) {
    ReportOnce(key, "is null, not text", Json(def).dump());
    return std::string(def);
  }
  return value->dump();
}

int32_t RemoteConfig::GetInt(std::string_view key, int32_t def) {
  const Json* value = Find(key);
  if (value == nullptr) return def;
  if (value->is_number_unsigned()) {
    const auto number = value->get<uint64_t>();
    if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(number);
  } else if (value->is_number_integer()) {
    const auto number = value->get<int64_t>();
    if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(number);
    }
  } else {
    ReportOnce(key, std::string("is ") + value->type_name() + ", not an integer", std::to_string(def));
    return def;
  }
  ReportOnce(key, "= " + value->dump() + " is out of range for a 32-bit integer", std::to_string(def));
  return def;
}

float RemoteConfig::GetFloat(std::string_view key, float def) {
  const Json* value = Find(key);
  if (value == nullptr) return def;
  if (!value->is_number()) {
    ReportOnce(key, std::string("is ") + value->type_name() + ", not a number", FloatText(def));
    return def;
  }
  const double number = value->get<double>();
  if (FitsFloat(number)) return static_cast<float>(number);
  ReportOnce(key, "= " + value->dump() + " is out of range for a 32-bit float", FloatText(def));
  return def;
}

bool RemoteConfig::GetBool(std::string_view key, bool def) {
  const Json* value = Find(key);
  if (value == nullptr) return def;
  if (value->is_boolean()) return value->get<bool>();
  ReportOnce(key, std::string("is ") + value->type_name() + ", not a boolean", def ? "true" : "false");
  return def;
}

}  // namespace services
