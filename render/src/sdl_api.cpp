#define STACKMEN_API_TABLE_IMPL  // the table below names the real entries
#include "render/sdl_api.h"

#include "render/lazy_library.h"

namespace render::sdl {

using render::LazyLibrary;

const Api& Get() {
  static const Api api = [] {
    static LazyLibrary lib({"libSDL2-2.0.so.0", "libSDL2.so"});
    Api a{};
    a.SDL_CreateWindow = reinterpret_cast<decltype(a.SDL_CreateWindow)>(lib.Require("SDL_CreateWindow"));
    a.SDL_Delay = reinterpret_cast<decltype(a.SDL_Delay)>(lib.Require("SDL_Delay"));
    a.SDL_DestroyWindow = reinterpret_cast<decltype(a.SDL_DestroyWindow)>(lib.Require("SDL_DestroyWindow"));
    a.SDL_GL_CreateContext = reinterpret_cast<decltype(a.SDL_GL_CreateContext)>(lib.Require("SDL_GL_CreateContext"));
    a.SDL_GL_DeleteContext = reinterpret_cast<decltype(a.SDL_GL_DeleteContext)>(lib.Require("SDL_GL_DeleteContext"));
    a.SDL_GL_GetDrawableSize = reinterpret_cast<decltype(a.SDL_GL_GetDrawableSize)>(lib.Require("SDL_GL_GetDrawableSize"));
    a.SDL_GL_LoadLibrary = reinterpret_cast<decltype(a.SDL_GL_LoadLibrary)>(lib.Require("SDL_GL_LoadLibrary"));
    a.SDL_GL_MakeCurrent = reinterpret_cast<decltype(a.SDL_GL_MakeCurrent)>(lib.Require("SDL_GL_MakeCurrent"));
    a.SDL_GL_SetAttribute = reinterpret_cast<decltype(a.SDL_GL_SetAttribute)>(lib.Require("SDL_GL_SetAttribute"));
    a.SDL_GL_SetSwapInterval = reinterpret_cast<decltype(a.SDL_GL_SetSwapInterval)>(lib.Require("SDL_GL_SetSwapInterval"));
    a.SDL_GL_SwapWindow = reinterpret_cast<decltype(a.SDL_GL_SwapWindow)>(lib.Require("SDL_GL_SwapWindow"));
    a.SDL_GetError = reinterpret_cast<decltype(a.SDL_GetError)>(lib.Require("SDL_GetError"));
    a.SDL_GetPerformanceCounter = reinterpret_cast<decltype(a.SDL_GetPerformanceCounter)>(lib.Require("SDL_GetPerformanceCounter"));
    a.SDL_GetPerformanceFrequency = reinterpret_cast<decltype(a.SDL_GetPerformanceFrequency)>(lib.Require("SDL_GetPerformanceFrequency"));
    a.SDL_GetWindowSize = reinterpret_cast<decltype(a.SDL_GetWindowSize)>(lib.Require("SDL_GetWindowSize"));
    a.SDL_InitSubSystem = reinterpret_cast<decltype(a.SDL_InitSubSystem)>(lib.Require("SDL_InitSubSystem"));
    a.SDL_PollEvent = reinterpret_cast<decltype(a.SDL_PollEvent)>(lib.Require("SDL_PollEvent"));
    a.SDL_QuitSubSystem = reinterpret_cast<decltype(a.SDL_QuitSubSystem)>(lib.Require("SDL_QuitSubSystem"));
    a.SDL_SetWindowFullscreen = reinterpret_cast<decltype(a.SDL_SetWindowFullscreen)>(lib.Require("SDL_SetWindowFullscreen"));
    a.SDL_WasInit = reinterpret_cast<decltype(a.SDL_WasInit)>(lib.Require("SDL_WasInit"));
    return a;
  }();
  return api;
}

}  // namespace render::sdl
