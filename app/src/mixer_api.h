/*
 * Lets code call SDL_mixer by its usual function names while the calls go through a table filled
 * at run time. The real header comes first for its types and declarations, then the macros at the
 * end redirect the names to Get(). A new function needs a member, a lookup in the source file and
 * a macro.
 */
#pragma once
// SDL_mixer, opened on first use: only a `play` window with sound needs it.
#include <SDL_mixer.h>

#include "render/sdl_api.h"

namespace app::mixer {

// decltype only reads each function's type, so no member creates a link dependency. The leading ::
// picks the global function over the member of the same name.
struct Api {
  decltype(&::Mix_AllocateChannels) Mix_AllocateChannels;
  decltype(&::Mix_CloseAudio) Mix_CloseAudio;
  decltype(&::Mix_FreeChunk) Mix_FreeChunk;
  decltype(&::Mix_FreeMusic) Mix_FreeMusic;
  decltype(&::Mix_HaltChannel) Mix_HaltChannel;
  decltype(&::Mix_HaltMusic) Mix_HaltMusic;
  decltype(&::Mix_LoadMUS) Mix_LoadMUS;
  decltype(&::Mix_LoadWAV) Mix_LoadWAV;
  decltype(&::Mix_OpenAudio) Mix_OpenAudio;
  decltype(&::Mix_Pause) Mix_Pause;
  decltype(&::Mix_PauseMusic) Mix_PauseMusic;
  decltype(&::Mix_PlayChannel) Mix_PlayChannel;
  decltype(&::Mix_PlayMusic) Mix_PlayMusic;
  decltype(&::Mix_QuerySpec) Mix_QuerySpec;
  decltype(&::Mix_QuickLoad_RAW) Mix_QuickLoad_RAW;
  decltype(&::Mix_Resume) Mix_Resume;
  decltype(&::Mix_ResumeMusic) Mix_ResumeMusic;
  decltype(&::Mix_VolumeChunk) Mix_VolumeChunk;
  decltype(&::Mix_VolumeMusic) Mix_VolumeMusic;
};

// Opens the library and resolves every entry on the first call.
const Api& Get();

}  // namespace app::mixer

// Calls below go through the table, so the program does not link the library itself.
#ifndef STACKMEN_API_TABLE_IMPL
#define Mix_AllocateChannels (::app::mixer::Get().Mix_AllocateChannels)
// A macro's own name isn't expanded again inside its replacement, so the member name at the end
// survives.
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
// For example, Mix_PlayChannel(-1, chunk, 0) becomes (::app::mixer::Get().Mix_PlayChannel)(-1,
// chunk, 0).
#define Mix_PlayChannel (::app::mixer::Get().Mix_PlayChannel)
#define Mix_PlayMusic (::app::mixer::Get().Mix_PlayMusic)
#define Mix_QuerySpec (::app::mixer::Get().Mix_QuerySpec)
#define Mix_QuickLoad_RAW (::app::mixer::Get().Mix_QuickLoad_RAW)
#define Mix_Resume (::app::mixer::Get().Mix_Resume)
#define Mix_ResumeMusic (::app::mixer::Get().Mix_ResumeMusic)
#define Mix_VolumeChunk (::app::mixer::Get().Mix_VolumeChunk)
#define Mix_VolumeMusic (::app::mixer::Get().Mix_VolumeMusic)
#endif
