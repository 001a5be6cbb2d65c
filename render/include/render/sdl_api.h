#pragma once
// SDL, opened on first use: only `play` and its window need it.
#include <SDL.h>

#define STACKMEN_SDL_API(X) \
  X(SDL_CreateWindow) \
  X(SDL_Delay) \
  X(SDL_DestroyWindow) \
  X(SDL_GL_CreateContext) \
  X(SDL_GL_DeleteContext) \
  X(SDL_GL_GetDrawableSize) \
  X(SDL_GL_LoadLibrary) \
  X(SDL_GL_MakeCurrent) \
  X(SDL_GL_SetAttribute) \
  X(SDL_GL_SetSwapInterval) \
  X(SDL_GL_SwapWindow) \
  X(SDL_GetError) \
  X(SDL_GetPerformanceCounter) \
  X(SDL_GetPerformanceFrequency) \
  X(SDL_GetWindowSize) \
  X(SDL_InitSubSystem) \
  X(SDL_PollEvent) \
  X(SDL_QuitSubSystem) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_WasInit)

namespace render::sdl {

struct Api {
#define STACKMEN_API_ENTRY(name) decltype(&::name) name;
  STACKMEN_SDL_API(STACKMEN_API_ENTRY)
#undef STACKMEN_API_ENTRY
};

// Opens the library and resolves every entry on the first call; exits 1 when one is missing.
const Api& Get();

}  // namespace render::sdl

// Calls below go through the table, so the program does not link the library itself.
#ifndef STACKMEN_API_TABLE_IMPL
#define SDL_CreateWindow (::render::sdl::Get().SDL_CreateWindow)
#define SDL_Delay (::render::sdl::Get().SDL_Delay)
#define SDL_DestroyWindow (::render::sdl::Get().SDL_DestroyWindow)
#define SDL_GL_CreateContext (::render::sdl::Get().SDL_GL_CreateContext)
#define SDL_GL_DeleteContext (::render::sdl::Get().SDL_GL_DeleteContext)
#define SDL_GL_GetDrawableSize (::render::sdl::Get().SDL_GL_GetDrawableSize)
#define SDL_GL_LoadLibrary (::render::sdl::Get().SDL_GL_LoadLibrary)
#define SDL_GL_MakeCurrent (::render::sdl::Get().SDL_GL_MakeCurrent)
#define SDL_GL_SetAttribute (::render::sdl::Get().SDL_GL_SetAttribute)
#define SDL_GL_SetSwapInterval (::render::sdl::Get().SDL_GL_SetSwapInterval)
#define SDL_GL_SwapWindow (::render::sdl::Get().SDL_GL_SwapWindow)
#define SDL_GetError (::render::sdl::Get().SDL_GetError)
#define SDL_GetPerformanceCounter (::render::sdl::Get().SDL_GetPerformanceCounter)
#define SDL_GetPerformanceFrequency (::render::sdl::Get().SDL_GetPerformanceFrequency)
#define SDL_GetWindowSize (::render::sdl::Get().SDL_GetWindowSize)
#define SDL_InitSubSystem (::render::sdl::Get().SDL_InitSubSystem)
#define SDL_PollEvent (::render::sdl::Get().SDL_PollEvent)
#define SDL_QuitSubSystem (::render::sdl::Get().SDL_QuitSubSystem)
#define SDL_SetWindowFullscreen (::render::sdl::Get().SDL_SetWindowFullscreen)
#define SDL_WasInit (::render::sdl::Get().SDL_WasInit)
#endif
