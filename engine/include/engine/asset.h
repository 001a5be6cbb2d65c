#pragma once
// Typed asset references held in component fields (materials, animator controllers, ...).
// The field stores a path (reflected as an asset); the object behind it is resolved on first use
// through the resolver the data loader installs for that type. Objects made at run time (e.g.
// Material::Create) get a "runtime:<n>" key so that copying a component through reflection
// (Instantiate) keeps pointing at the same shared object.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/context.h"
#include "engine/reflect.h"

namespace engine {

template <class T>
class AssetResolver {
 public:
  using Fn = std::function<std::shared_ptr<T>(const std::string& path)>;
  // The data loader's lookup by path (cached there, so one path gives one shared object).
  static void Set(Fn f) { tables().loader = std::move(f); }
  static std::shared_ptr<T> Resolve(const std::string& path) {
    if (path.empty()) return nullptr;
    Tables& t = tables();
    if (path.rfind(kRuntimePrefix, 0) == 0) {
      auto it = t.runtime.find(path);
      return it != t.runtime.end() ? it->second.lock() : nullptr;
    }
    return t.loader ? t.loader(path) : nullptr;
  }
  // A key for an object made at run time; the same object keeps its key while alive.
  static std::string KeyFor(const std::shared_ptr<T>& p) {
    if (!p) return {};
    Tables& t = tables();
    if (auto it = t.keysByObject.find(p.get()); it != t.keysByObject.end()) {
      auto r = t.runtime.find(it->second);
      if (r != t.runtime.end() && r->second.lock() == p) return it->second;
    }
    Prune(t);
    std::string key = std::string(kRuntimePrefix) + std::to_string(++t.counter);
    t.runtime[key] = p;
    t.keysByObject[p.get()] = key;
    return key;
  }

 private:
  static constexpr const char* kRuntimePrefix = "runtime:";
  // One set of tables per asset type, kept in the engine context rather than in hidden statics;
  // looked up once a call.
  struct Tables {
    Fn loader;
    std::map<std::string, std::weak_ptr<T>> runtime;
    std::map<const T*, std::string> keysByObject;
    uint64_t counter = 0;
  };
  static Tables& tables() { return EngineContext::Get().Slot<Tables>(); }
  // Drops keys of objects that died, so the tables do not grow with every run-time material.
  static void Prune(Tables& t) {
    if (t.runtime.size() < 256 || t.runtime.size() % 256 != 0) return;
    for (auto it = t.runtime.begin(); it != t.runtime.end();) {
      if (it->second.expired()) {
        std::erase_if(t.keysByObject, [&](const auto& kv) { return kv.second == it->first; });
        it = t.runtime.erase(it);
      } else {
        ++it;
      }
    }
  }
};

namespace detail {
// Equality of two short texts, eight bytes at a time inline: every use of an asset compares its
// path (an animator's parameter look-up its name), and a call out to the library's compare costs
// more than the few words of a path.
inline bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  auto word = [](const char* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return w;
  };
  if (n < 8) {
    if (n >= 4) {
      // The first four bytes and the last four, overlapping: a parameter name is often this short.
      auto half = [](const char* p) {
        uint32_t w = 0;
        std::memcpy(&w, p, 4);
        return w;
      };
      return half(x) == half(y) && half(x + n - 4) == half(y + n - 4);
    }
    for (size_t i = 0; i < n; ++i)
      if (x[i] != y[i]) return false;
    return true;
  }
  for (size_t i = 0; i + 8 < n; i += 8)
    if (word(x + i) != word(y + i)) return false;
  return word(x + n - 8) == word(y + n - 8);  // the last word, overlapping the one before
}
}  // namespace detail

template <class T>
struct Asset : AssetRef {
  Asset() = default;
  Asset(std::shared_ptr<T> p) {  // NOLINT: implicit, so fields can be assigned a shared_ptr
    path = AssetResolver<T>::KeyFor(p);
    cachedPath_ = path;
    cached_ = std::move(p);
  }
  // The object, or nullptr when the path is empty or does not resolve.
  // The usual answer, the path unchanged since it resolved, is given inline.
  const std::shared_ptr<T>& get() const {
    if (!detail::SameText(cachedPath_, path) || (!cached_ && !path.empty())) Resolve();
    return cached_;
  }
  T* operator->() const { return get().get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  [[gnu::noinline]] void Resolve() const {
    cached_ = AssetResolver<T>::Resolve(path);
    cachedPath_ = path;
  }
  mutable std::shared_ptr<T> cached_;
  mutable std::string cachedPath_;
};

}  // namespace engine
