#pragma once
// SDL_mixer, opened on first use: only a `play` window with sound needs it.
#include <SDL_mixer.h>

#include "render/sdl_api.h"

#define STACKMEN_MIXER_API(X) \
  X(Mix_AllocateChannels) \
  X(Mix_CloseAudio) \
  X(Mix_FreeChunk) \
  X(Mix_FreeMusic) \
  X(Mix_HaltChannel) \
  X(Mix_HaltMusic) \
  X(Mix_LoadMUS) \
  X(Mix_LoadWAV) \
  X(Mix_OpenAudio) \
  X(Mix_Pause) \
  X(Mix_PauseMusic) \
  X(Mix_PlayChannel) \
  X(Mix_PlayMusic) \
  X(Mix_QuerySpec) \
  X(Mix_QuickLoad_RAW) \
  X(Mix_Resume) \
  X(Mix_ResumeMusic) \
  X(Mix_VolumeChunk) \
  X(Mix_VolumeMusic)

namespace app::mixer {

struct Api {
#define STACKMEN_API_ENTRY(name) decltype(&::name) name;
  STACKMEN_MIXER_API(STACKMEN_API_ENTRY)
#undef STACKMEN_API_ENTRY
};

// Opens the library and resolves every entry on the first call; exits 1 when one is missing.
const Api& Get();

}  // namespace app::mixer

// Calls below go through the table, so the program does not link the library itself.
#ifndef STACKMEN_API_TABLE_IMPL
#define Mix_AllocateChannels (::app::mixer::Get().Mix_AllocateChannels)
#define Mix_CloseAudio (::app::mixer::Get().Mix_CloseAudio)
#define Mix_FreeChunk (::app::mixer::Get().Mix_FreeChunk)
#define Mix_FreeMusic (::app::mixer::Get().Mix_FreeMusic)
#define Mix_HaltChannel (::app::mixer::Get().Mix_HaltChannel)
#define Mix_HaltMusic (::app::mixer::Get().Mix_HaltMusic)
#define Mix_LoadMUS (::app::mixer::Get().Mix_LoadMUS)
#define Mix_LoadWAV (::app::mixer::Get().Mix_LoadWAV)
#define Mix_OpenAudio (::app::mixer::Get().Mix_OpenAudio)
#define Mix_Pause (::app::mixer::Get().Mix_Pause)
#define Mix_PauseMusic (::app::mixer::Get().Mix_PauseMusic)
#define Mix_PlayChannel (::app::mixer::Get().Mix_PlayChannel)
#define Mix_PlayMusic (::app::mixer::Get().Mix_PlayMusic)
#define Mix_QuerySpec (::app::mixer::Get().Mix_QuerySpec)
#define Mix_QuickLoad_RAW (::app::mixer::Get().Mix_QuickLoad_RAW)
#define Mix_Resume (::app::mixer::Get().Mix_Resume)
#define Mix_ResumeMusic (::app::mixer::Get().Mix_ResumeMusic)
#define Mix_VolumeChunk (::app::mixer::Get().Mix_VolumeChunk)
#define Mix_VolumeMusic (::app::mixer::Get().Mix_VolumeMusic)
#endif
