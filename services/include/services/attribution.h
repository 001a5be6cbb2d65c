#pragma once
// Attribution service: events built from an account's event tokens, and the milestone table.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "services/recorder.h"

namespace services {

namespace detail {
struct Context;
}

struct AdjustEvent {
  explicit AdjustEvent(std::string token) : eventToken(std::move(token)) {}
  std::string eventToken;
};

// Which stored level sends which event token. The tokens belong to the attribution account, so
// they are a setting; the default is the game's own account.
struct AttributionSettings {
  std::map<int, std::string> milestoneTokens{
      {10, "k7tq2m"}, {20, "p3vz9a"}, {30, "u8hd4r"}, {40, "w2ny6e"}, {50, "b9fc3l"}};

  std::optional<std::string> TokenForLevel(int level) const;

  // Reads {"milestoneTokens":{"10":"k7tq2m",...}}, which replaces the whole table. On any fault
  // the settings stay unchanged and the fault is returned in one line.
  std::optional<std::string> Apply(const Json& settings);
};

class Attribution {
 public:
  explicit Attribution(detail::Context& context) : context_(&context) {}

  static Attribution& Instance();

  void TrackEvent(const AdjustEvent& event);

  const AttributionSettings& settings() const { return settings_; }
  void SetSettings(AttributionSettings settings) { settings_ = std::move(settings); }
  // Applies a settings file; a fault is logged in one line naming the file and the table stays.
  bool LoadSettingsFile(const std::filesystem::path& path);

 private:
  friend class Services;
  detail::Context* context_;
  AttributionSettings settings_;
};

}  // namespace services
