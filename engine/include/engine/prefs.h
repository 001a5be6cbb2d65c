#pragma once
// The integer preference store as game code sees it: class-wide calls on the current world's
// prefs, which the application binds to its store at start-up. Unbound (tests without a store),
// values live in the world's memory and end with it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/world.h"

namespace engine {

class Store;

namespace detail {
// Rises with every change to any preference table (a store's or a world's in-memory one), every
// binding and every prefs system made or ended: a value read from the prefs is still right while
// it has not moved.
uint64_t PrefsGeneration();
void BumpPrefsGeneration();
}  // namespace detail

// One world's preferences: the bound store, or a table in memory while none is bound.
class PrefsSystem final : public System {
 public:
  PrefsSystem() { detail::BumpPrefsGeneration(); }
  ~PrefsSystem() override { detail::BumpPrefsGeneration(); }
  // Not owned; nullptr switches back to the in-memory table.
  void Bind(Store* store) {
    store_ = store;
    detail::BumpPrefsGeneration();
  }
  Store* bound() const { return store_; }
  bool HasKey(std::string_view key) const;
  int GetInt(std::string_view key, int defaultValue) const;
  void SetInt(std::string_view key, int value);
  void DeleteKey(std::string_view key);
  void DeleteAll() {  // in-memory table only; a bound store is left alone
    memory_.clear();
    detail::BumpPrefsGeneration();
  }

 private:
  Store* store_ = nullptr;
  std::map<std::string, int, std::less<>> memory_;
};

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
