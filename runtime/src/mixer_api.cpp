#define STACKMEN_API_TABLE_IMPL  // the table below names the real entries
#include "mixer_api.h"

#include "render/lazy_library.h"

namespace app::mixer {

STACKMEN_LAZY_API_GET(STACKMEN_MIXER_API, "libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so")

}  // namespace app::mixer
