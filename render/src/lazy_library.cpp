/*
 * Opens a shared library on first use, taking the first candidate name that loads, and looks up
 * symbols in it. The outcome is cached, so a failed open is not retried and later callers get the
 * same collected dlerror texts.
 */
#include "render/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace render {

bool LazyLibrary::Open(std::string* why) {
  if (!tried_) {
    tried_ = true;
    for (const char* n : names_) {
      handle_ = dlopen(n, RTLD_NOW | RTLD_LOCAL);
      if (handle_) break;
      if (!error_.empty()) error_ += "; ";
      const char* e = dlerror();
      error_ += e ? e : n;
    }
  }
  if (!handle_ && why) *why = error_;
  return handle_ != nullptr;
}

void* LazyLibrary::Symbol(const char* name, std::string* why) {
  if (!Open(why)) return nullptr;
  void* p = dlsym(handle_, name);
  if (!p && why) *why = std::string("no symbol ") + name;
  return p;
}

// For symbols the program cannot go on without: it exits the process instead of returning null.
void* LazyLibrary::Require(const char* name) {
  std::string why;
  void* p = Symbol(name, &why);
  if (!p) {
    std::fprintf(stderr, "stackmen: cannot load %s (%s): %s\n", name, *names_.begin(), why.c_str());
    std::exit(1);
  }
  return p;
}

}  // namespace render
