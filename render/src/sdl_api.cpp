#define STACKMEN_API_TABLE_IMPL  // the table below names the real entries
#include "render/sdl_api.h"

#include "render/lazy_library.h"

namespace render::sdl {

STACKMEN_LAZY_API_GET(STACKMEN_SDL_API, "libSDL2-2.0.so.0", "libSDL2.so")

}  // namespace render::sdl
