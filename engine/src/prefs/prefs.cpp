#include "engine/prefs.h"

#include "engine/store.h"

namespace engine {

namespace detail {
namespace {
uint64_t generation = 0;
}  // namespace
uint64_t PrefsGeneration() { return generation; }
void BumpPrefsGeneration() { ++generation; }
}  // namespace detail

bool PrefsSystem::HasKey(std::string_view key) const {
  if (store_) return store_->HasKey(key);
  return memory_.find(key) != memory_.end();
}

int PrefsSystem::GetInt(std::string_view key, int defaultValue) const {
  if (store_) return store_->GetInt(key, defaultValue);
  auto it = memory_.find(key);
  return it == memory_.end() ? defaultValue : it->second;
}

void PrefsSystem::SetInt(std::string_view key, int value) {
  // A failed write is reported by the store and kept in memory for the next save.
  if (store_) {
    store_->SetInt(key, value);
    return;
  }
  auto it = memory_.find(key);
  if (it == memory_.end()) memory_.emplace(std::string(key), value);
  else it->second = value;
  detail::BumpPrefsGeneration();
}

void PrefsSystem::DeleteKey(std::string_view key) {
  if (store_) {
    store_->DeleteKey(key);
    return;
  }
  auto it = memory_.find(key);
  if (it != memory_.end()) memory_.erase(it);
  detail::BumpPrefsGeneration();
}

namespace {
PrefsSystem& Prefs() { return World::Current().system<PrefsSystem>(); }
}  // namespace

void PlayerPrefs::Bind(Store* store) { Prefs().Bind(store); }
Store* PlayerPrefs::bound() { return Prefs().bound(); }
bool PlayerPrefs::HasKey(std::string_view key) { return Prefs().HasKey(key); }
int PlayerPrefs::GetInt(std::string_view key, int defaultValue) { return Prefs().GetInt(key, defaultValue); }
void PlayerPrefs::SetInt(std::string_view key, int value) { Prefs().SetInt(key, value); }
void PlayerPrefs::DeleteKey(std::string_view key) { Prefs().DeleteKey(key); }
void PlayerPrefs::DeleteAll() { Prefs().DeleteAll(); }

}  // namespace engine
