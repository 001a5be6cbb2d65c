#pragma once
// Opens a shared library on first use, so commands that never draw or play sound never load the
// graphics and sound stacks (and their dependencies) at start-up.
#include <initializer_list>
#include <string>
#include <vector>

namespace render {

class LazyLibrary {
 public:
  // The first of names that opens is used; a later open of the same object is free.
  explicit LazyLibrary(std::initializer_list<const char*> names) : names_(names) {}
  bool Open(std::string* why = nullptr);
  // Null when the library or the symbol is missing.
  void* Symbol(const char* name, std::string* why = nullptr);
  // For APIs the program cannot run without once it asked for them: prints what is missing and exits 1.
  void* Require(const char* name);

 private:
  std::vector<const char*> names_;  // string literals
  void* handle_ = nullptr;
  bool tried_ = false;
  std::string error_;
};

}  // namespace render

// Defines `const Api& Get()` in the current namespace: the API table `Api`, every entry of the
// X-macro LIST resolved once, on first use, from the first of the named libraries that opens.
#define STACKMEN_API_RESOLVE(name) a.name = reinterpret_cast<decltype(a.name)>(lib.Require(#name));
#define STACKMEN_LAZY_API_GET(LIST, ...)                 \
  const Api& Get() {                                     \
    static const Api api = [] {                          \
      static ::render::LazyLibrary lib({__VA_ARGS__});   \
      Api a{};                                           \
      LIST(STACKMEN_API_RESOLVE)                         \
      return a;                                          \
    }();                                                 \
    return api;                                          \
  }
