#define STACKMEN_API_TABLE_IMPL  // the table below names the real entries
#include "render/sdl_api.h"

#include "render/lazy_library.h"

namespace render::sdl {

const Api& Get() {
  static const Api api = [] {
    static render::LazyLibrary lib({"libSDL2-2.0.so.0", "libSDL2.so"});
    Api a{};
#define STACKMEN_API_RESOLVE(name) a.name = reinterpret_cast<decltype(a.name)>(lib.Require(#name));
    STACKMEN_SDL_API(STACKMEN_API_RESOLVE)
#undef STACKMEN_API_RESOLVE
    return a;
  }();
  return api;
}

}  // namespace render::sdl
