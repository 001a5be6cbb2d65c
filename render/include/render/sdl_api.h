#pragma once
// SDL, opened on first use: only `play` and its window need it.
#include <SDL.h>

namespace render::sdl {

struct Api {
  decltype(&::SDL_CreateWindow) SDL_CreateWindow;
  decltype(&::SDL_Delay) SDL_Delay;
  decltype(&::SDL_DestroyWindow) SDL_DestroyWindow;
  decltype(&::SDL_GL_CreateContext) SDL_GL_CreateContext;
  decltype(&::SDL_GL_DeleteContext) SDL_GL_DeleteContext;
  decltype(&::SDL_GL_GetDrawableSize) SDL_GL_GetDrawableSize;
  decltype(&::SDL_GL_LoadLibrary) SDL_GL_LoadLibrary;
  decltype(&::SDL_GL_MakeCurrent) SDL_GL_MakeCurrent;
  decltype(&::SDL_GL_SetAttribute) SDL_GL_SetAttribute;
  decltype(&::SDL_GL_SetSwapInterval) SDL_GL_SetSwapInterval;
  decltype(&::SDL_GL_SwapWindow) SDL_GL_SwapWindow;
  decltype(&::SDL_GetError) SDL_GetError;
  decltype(&::SDL_GetPerformanceCounter) SDL_GetPerformanceCounter;
  decltype(&::SDL_GetPerformanceFrequency) SDL_GetPerformanceFrequency;
  decltype(&::SDL_GetWindowSize) SDL_GetWindowSize;
  decltype(&::SDL_InitSubSystem) SDL_InitSubSystem;
  decltype(&::SDL_PollEvent) SDL_PollEvent;
  decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem;
  decltype(&::SDL_SetWindowFullscreen) SDL_SetWindowFullscreen;
  decltype(&::SDL_WasInit) SDL_WasInit;
};

// Opens the library and resolves every entry on the first call.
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
