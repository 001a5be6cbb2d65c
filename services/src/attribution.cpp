/*
 * Maps levels to event tokens and records tracked events. A settings file is read, parsed and
 * passed to Apply, which validates a complete new table before replacing the old one; the faults
 * from these steps meet in a single log line.
 */
#include "services/attribution.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "context.h"
#include "services/services.h"

namespace services {

std::optional<std::string> AttributionSettings::TokenForLevel(int level) const {
  // Exact match only: with the default table, 20 gives a token and 25 gives nullopt.
  auto it = milestoneTokens.find(level);
  if (it == milestoneTokens.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AttributionSettings::Apply(const Json& settings) {
  if (!settings.is_object()) return std::string("not a JSON object");
  auto table = settings.find("milestoneTokens");
  if (table == settings.end()) return std::string("no \"milestoneTokens\" object");
  if (!table->is_object()) return std::string("\"milestoneTokens\" is not an object");
  // Filled separately so that a bad entry halfway through leaves milestoneTokens untouched.
  std::map<int, std::string> tokens;
  for (const auto& [key, value] : table->items()) {
    int level = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), level);
    // The end check rejects trailing text such as "10x"; the error check catches non-numbers and
    // overflow, and the last test catches "0" and "-5".
    if (error != std::errc() || end != key.data() + key.size() || level < 1) {
      return "milestone level \"" + key + "\" is not a positive integer";
    }
    // The type is tested first because get<std::string>() throws on a non-string.
    if (!value.is_string() || value.get<std::string>().empty()) {
      return "milestone " + key + " has no token text";
    }
    tokens[level] = value.get<std::string>();
  }
  milestoneTokens = std::move(tokens);
  return std::nullopt;
}

Attribution& Attribution::Instance() { return Services::Current().attribution(); }

void Attribution::TrackEvent(const AdjustEvent& event) {
  context_->Record(kServiceKind, "TrackEvent", Json{{"token", event.eventToken}});
}

bool Attribution::LoadSettingsFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string fault;
  if (!in) {
    fault = "cannot read";
  } else {
    std::ostringstream text;
    text << in.rdbuf();
    // The false turns parse exceptions off; bad text, including an empty file, yields a discarded
    // value instead.
    const Json parsed = Json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) {
      fault = "cannot parse";
    } else if (auto error = settings_.Apply(parsed)) {
      fault = *error;
    }
  }
  // An empty fault means success, so every failure must supply text.
  if (fault.empty()) return true;
  context_->Log(detail::OneLine("Attribution: " + path.string() + ": " + fault + "; the milestone table stays"));
  return false;
}

}  // namespace services
