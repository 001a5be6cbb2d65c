/*
 * Keeps a table of settings read from one JSON object and answers typed lookups, falling back to
 * the caller's default when a key is absent or its value is unusable. LoadFile reads the bytes and
 * hands them to LoadText, which checks size, nesting and syntax before it fills the table. A
 * failed load leaves the table empty, so defaults apply throughout. The getters share Find for the
 * lookup and ReportOnce for faults.
 */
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
  // to_chars writes the shortest text that reads back as the same float, so 0.1f gives "0.1". That
  // fits easily in 32 bytes.
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// The end of the JSON value starting at i (text already checked by the parser): past its closing
// bracket or quote, or at the delimiter after a scalar.
size_t ValueEnd(std::string_view text, size_t i) {
  // For {"a":[1,2]} from index 0 the depth runs 1, 2, 1, 0, and the result is 11, just past the
  // last brace. Bracket kinds need no matching, since the parser has already accepted the text.
  int depth = 0;
  bool inString = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so the quote in \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') {
        inString = false;
        // Only a quote that closes at depth 0 ends the value; deeper ones belong to a member of an
        // object or array.
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;  // the end of the enclosing object: a scalar ended before it
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      return i;
    }
  }
  return i;
}

// JSON text without the white space outside its strings.
std::string Minified(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      out += c;
      // Backslash and escaped character are copied as a pair, otherwise \" would end the string
      // and white space after it would be lost.
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

// The members of a JSON object text that the parser accepted, objects and arrays kept as their
// text in the order written (the form the readers of JSON keys expect). A key given twice keeps its
// last value. One pass over the text, so many keys cost no more than long values.
std::map<std::string, nlohmann::json, std::less<>> Normalise(std::string_view text, const nlohmann::json& parsed) {
  std::map<std::string, nlohmann::json, std::less<>> values;
  auto skipSpace = [&](size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return i;
  };
  const size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // the parser skips a byte-order mark too
  size_t i = skipSpace(start) + 1;  // past '{'
  while (true) {
    i = skipSpace(i);
    // An empty object stops here, because the next character is '}' and not a quote.
    if (i >= text.size() || text[i] != '"') break;
    const size_t keyEnd = ValueEnd(text, i);
    const std::string key = nlohmann::json::parse(text.substr(i, keyEnd - i)).get<std::string>();
    i = skipSpace(skipSpace(keyEnd) + 1);  // past ':'
    const size_t valueEnd = ValueEnd(text, i);
    const nlohmann::json& value = parsed.at(key);
    // For a repeated key parsed already holds the last value. With {"a":1,"a":[2]} the first round
    // stores the text "1" and the second replaces it with "[2]", so the last one stands.
    values.insert_or_assign(key, value.is_structured() ? nlohmann::json(Minified(text.substr(i, valueEnd - i))) : value);
    i = skipSpace(valueEnd);
    if (i >= text.size() || text[i] != ',') break;
    ++i;
  }
  return values;
}

bool FitsFloat(double number) {
  // Tested before the cast, since converting a double beyond the float range is undefined. 1e39 is
  // refused, while 1e-50 passes and becomes 0.
  return std::isfinite(number) && std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

RemoteConfig& RemoteConfig::GetInstance() { return Services::Current().remoteConfig(); }

bool RemoteConfig::LoadFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  // With an error code is_directory does not throw; a path it cannot examine goes on to the open
  // below.
  std::error_code ignored;
  // A folder opens like a file here and would only fail later as "cannot parse".
  if (std::filesystem::is_directory(path, ignored)) return Fail(name, "cannot read: is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Read at once, before building the message can change it. A value of 0 means no system reason
    // was left, hence the fallback text.
    const int error = errno;
    return Fail(name, std::string("cannot read: ") + (error != 0 ? std::strerror(error) : "cannot open"));
  }
  // Read one byte past the limit, so a larger file is told from one of exactly the limit.
  std::string text(kMaxBytes + 1, '\0');
  // Asking for one byte too many makes the read of a file within the limit end in eof and fail, so
  // only bad() counts as an error. gcount gives the real length.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return Fail(name, "cannot read: read error");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxBytes) return Fail(name, "larger than " + std::to_string(kMaxBytes) + " bytes");
  return LoadText(text, name);
}

bool RemoteConfig::LoadText(std::string_view text, std::string_view sourceName) {
  // Repeated here for text that does not come through LoadFile.
  if (text.size() > kMaxBytes) return Fail(sourceName, "larger than " + std::to_string(kMaxBytes) + " bytes");
  // Runs before the parser sees the text; an empty answer means no fault.
  if (const std::string deep = engine::JsonDepthFault(text); !deep.empty()) return Fail(sourceName, "cannot parse: " + deep);
  nlohmann::json parsed;  // an ordered object would look up every key among all before it
  try {
    parsed = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& error) {
    return Fail(sourceName, std::string("cannot parse: ") + error.what());
  }
  if (!parsed.is_object()) return Fail(sourceName, std::string("not a JSON object but ") + parsed.type_name());
  // Also forgets which keys were reported, so faults in the new text are logged again.
  Clear();
  values_ = Normalise(text, parsed);
  return true;
}

// Drops the values of an earlier load too, so a failed reload does not leave old settings in
// force. Returning false lets the loaders end with "return Fail(...)".
bool RemoteConfig::Fail(std::string_view sourceName, std::string_view fault) {
  Clear();
  context_->Log(detail::OneLine("RemoteConfig: " + std::string(sourceName) + ": " + std::string(fault) +
                                "; defaults apply"));
  return false;
}

void RemoteConfig::Clear() {
  values_.clear();
  reported_.clear();
}

// The pointer is good only until the next load or Clear.
const nlohmann::json* RemoteConfig::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool RemoteConfig::Has(std::string_view key) const { return Find(key) != nullptr; }

void RemoteConfig::ReportOnce(std::string_view key, std::string_view fault, std::string_view def) {
  // The key alone decides: once a key has been reported, a different fault on it stays silent
  // until Clear.
  if (!reported_.emplace(key).second) return;
  context_->Log(detail::OneLine("RemoteConfig: \"" + std::string(key) + "\" " + std::string(fault) + "; the default " +
                                std::string(def) + " applies"));
}

void RemoteConfig::ReportUnusable(std::string_view key, std::string_view fault, std::string_view def) {
  ReportOnce(key, fault, def);
}

// Both bounds are allowed: with [1, 10] a stored 10 is returned and 11 gives def. The plain
// overload runs first and has its own report for values that are no 32-bit integer.
int32_t RemoteConfig::GetInt(std::string_view key, int32_t def, int32_t lo, int32_t hi) {
  const int32_t v = GetInt(key, def);
  if (v >= lo && v <= hi) return v;
  ReportOnce(key, "= " + std::to_string(v) + " is outside [" + std::to_string(lo) + ", " + std::to_string(hi) + "]",
             std::to_string(def));
  return def;
}

float RemoteConfig::GetFloat(std::string_view key, float def, float lo, float hi) {
  const float v = GetFloat(key, def);
  if (v >= lo && v <= hi) return v;
  ReportOnce(key, "= " + FloatText(v) + " is outside [" + FloatText(lo) + ", " + FloatText(hi) + "]", FloatText(def));
  return def;
}

std::string RemoteConfig::Get(std::string_view key, std::string_view def) {
  const nlohmann::json* value = Find(key);
  if (value == nullptr) return std::string(def);
  // Normalise stored objects and arrays as strings, so they come back here as minified JSON text.
  // Numbers and booleans reach dump() below: 3 gives "3".
  if (value->is_string()) return value->get<std::string>();
  if (value->is_null()) {
    ReportOnce(key, "is null, not text", nlohmann::json(def).dump());
    return std::string(def);
  }
  return value->dump();
}

int32_t RemoteConfig::GetInt(std::string_view key, int32_t def) {
  const nlohmann::json* value = Find(key);
  if (value == nullptr) return def;
  // Must come before the signed test, which is true for unsigned values as well:
  // 18446744073709551615 read as int64_t would turn into -1. A value such as 2147483648 falls
  // through to the range report at the end.
  if (value->is_number_unsigned()) {
    const auto number = value->get<uint64_t>();
    if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(number);
  } else if (value->is_number_integer()) {
    const auto number = value->get<int64_t>();
    if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(number);
    }
  } else {
    // A number written as 3.0 ends here too, since the parser stores it as floating point.
    ReportOnce(key, std::string("is ") + value->type_name() + ", not an integer", std::to_string(def));
    return def;
  }
  ReportOnce(key, "= " + value->dump() + " is out of range for a 32-bit integer", std::to_string(def));
  return def;
}

float RemoteConfig::GetFloat(std::string_view key, float def) {
  const nlohmann::json* value = Find(key);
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
  const nlohmann::json* value = Find(key);
  if (value == nullptr) return def;
  // Nothing is converted: 1 and "true" are reported and give the default.
  if (value->is_boolean()) return value->get<bool>();
  ReportOnce(key, std::string("is ") + value->type_name() + ", not a boolean", def ? "true" : "false");
  return def;
}

}  // namespace services
