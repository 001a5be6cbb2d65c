#pragma once
// The integer preference store as game code sees it: class-wide calls on the store that the
// application binds at start-up. Unbound (tests without a store), values live in memory.
#include <string_view>

namespace engine {

class Store;

class PlayerPrefs {
 public:
  // Not owned; nullptr switches back to the in-memory table.
  static void Bind(Store* store);
  static Store* bound();
  static bool HasKey(std::string_view key);
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();  // in-memory table only; a bound store is left alone
};

}  // namespace engine
