#define STACKMEN_API_TABLE_IMPL  // the table below names the real entries
#include "mixer_api.h"

#include "render/lazy_library.h"

namespace app::mixer {

const Api& Get() {
  static const Api api = [] {
    static render::LazyLibrary lib({"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"});
    Api a{};
#define STACKMEN_API_RESOLVE(name) a.name = reinterpret_cast<decltype(a.name)>(lib.Require(#name));
    STACKMEN_MIXER_API(STACKMEN_API_RESOLVE)
#undef STACKMEN_API_RESOLVE
    return a;
  }();
  return api;
}

}  // namespace app::mixer
