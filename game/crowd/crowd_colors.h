#pragma once
// The crowd manager's colour enumeration, the index of the five-colour material table. The crowd
// mode adds the rest of the class here.
#include <cstdint>

#include "engine/reflect.h"

namespace game {

class CrowdManager : public engine::Component {
  ENGINE_COMPONENT(CrowdManager)
 public:
  enum class colors : int32_t { red = 0, blue = 1, yellow = 2, green = 3, pink = 4 };
};

inline constexpr int32_t kCrowdColorCount = 5;

}  // namespace game
