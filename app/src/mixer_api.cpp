/*
 * Fills the table of SDL_mixer function pointers that the header's macros call through. Get()
 * opens the library and looks up the entries by name on its first call, then hands out the same
 * table.
 */
#define STACKMEN_API_TABLE_IMPL  // the table below names the real entries
#include "app/src/mixer_api.h"

#include "render/lazy_library.h"

namespace app::mixer {

using render::LazyLibrary;

const Api& Get() {
  // The static initialiser runs once, even with several threads calling; if an exception leaves
  // it, the next call tries again.
  static const Api api = [] {
    // Static, so the library object outlives this lambda and the pointers taken from it.
    static LazyLibrary lib({"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"});
    // Starts with null pointers, so a member without a line below would crash when called.
    Api a{};
    // The cast takes its type from the member, but the compiler can't check the quoted name: a
    // wrong one would call a function through another's signature.
    a.Mix_AllocateChannels = reinterpret_cast<decltype(a.Mix_AllocateChannels)>(lib.Require("Mix_AllocateChannels"));
    a.Mix_CloseAudio = reinterpret_cast<decltype(a.Mix_CloseAudio)>(lib.Require("Mix_CloseAudio"));
    a.Mix_FreeChunk = reinterpret_cast<decltype(a.Mix_FreeChunk)>(lib.Require("Mix_FreeChunk"));
    a.Mix_FreeMusic = reinterpret_cast<decltype(a.Mix_FreeMusic)>(lib.Require("Mix_FreeMusic"));
    a.Mix_HaltChannel = reinterpret_cast<decltype(a.Mix_HaltChannel)>(lib.Require("Mix_HaltChannel"));
    a.Mix_HaltMusic = reinterpret_cast<decltype(a.Mix_HaltMusic)>(lib.Require("Mix_HaltMusic"));
    a.Mix_LoadMUS = reinterpret_cast<decltype(a.Mix_LoadMUS)>(lib.Require("Mix_LoadMUS"));
    a.Mix_LoadWAV = reinterpret_cast<decltype(a.Mix_LoadWAV)>(lib.Require("Mix_LoadWAV"));
    a.Mix_OpenAudio = reinterpret_cast<decltype(a.Mix_OpenAudio)>(lib.Require("Mix_OpenAudio"));
    a.Mix_Pause = reinterpret_cast<decltype(a.Mix_Pause)>(lib.Require("Mix_Pause"));
    a.Mix_PauseMusic = reinterpret_cast<decltype(a.Mix_PauseMusic)>(lib.Require("Mix_PauseMusic"));
    a.Mix_PlayChannel = reinterpret_cast<decltype(a.Mix_PlayChannel)>(lib.Require("Mix_PlayChannel"));
    a.Mix_PlayMusic = reinterpret_cast<decltype(a.Mix_PlayMusic)>(lib.Require("Mix_PlayMusic"));
    a.Mix_QuerySpec = reinterpret_cast<decltype(a.Mix_QuerySpec)>(lib.Require("Mix_QuerySpec"));
    a.Mix_QuickLoad_RAW = reinterpret_cast<decltype(a.Mix_QuickLoad_RAW)>(lib.Require("Mix_QuickLoad_RAW"));
    a.Mix_Resume = reinterpret_cast<decltype(a.Mix_Resume)>(lib.Require("Mix_Resume"));
    a.Mix_ResumeMusic = reinterpret_cast<decltype(a.Mix_ResumeMusic)>(lib.Require("Mix_ResumeMusic"));
    a.Mix_VolumeChunk = reinterpret_cast<decltype(a.Mix_VolumeChunk)>(lib.Require("Mix_VolumeChunk"));
    a.Mix_VolumeMusic = reinterpret_cast<decltype(a.Mix_VolumeMusic)>(lib.Require("Mix_VolumeMusic"));
    return a;
  }();
  return api;
}

}  // namespace app::mixer
