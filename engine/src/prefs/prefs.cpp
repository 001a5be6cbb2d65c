#include "engine/prefs.h"

#include <map>
#include <string>

#include "engine/store.h"

namespace engine {
namespace {
Store* g_store = nullptr;
std::map<std::string, int, std::less<>>& Memory() {
  static std::map<std::string, int, std::less<>> table;
  return table;
}
}  // namespace

void PlayerPrefs::Bind(Store* store) { g_store = store; }
Store* PlayerPrefs::bound() { return g_store; }

bool PlayerPrefs::HasKey(std::string_view key) {
  if (g_store) return g_store->HasKey(key);
  return Memory().find(key) != Memory().end();
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  if (g_store) return g_store->GetInt(key, defaultValue);
  auto it = Memory().find(key);
  return it == Memory().end() ? defaultValue : it->second;
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
  // A failed write is reported by the store and kept in memory for the next save.
  if (g_store) {
    g_store->SetInt(key, value);
    return;
  }
  Memory()[std::string(key)] = value;
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  if (g_store) {
    g_store->DeleteKey(key);
    return;
  }
  auto it = Memory().find(key);
  if (it != Memory().end()) Memory().erase(it);
}

void PlayerPrefs::DeleteAll() { Memory().clear(); }

}  // namespace engine
