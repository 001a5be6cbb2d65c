/*
 * Provides an OpenGL 3.3 core context without a window, drawing into a framebuffer object of its
 * own. Create tries surfaceless EGL first and then, where built in, OSMesa; the first that works
 * names the backend, and the reasons for failures are joined into one error. Both backends end up
 * behind the same libepoxy entry points, so the framebuffer code does not care which one runs. The
 * methods that touch GL objects make this context current first, because GL calls act on whatever
 * context the thread has current.
 */
#include "render/context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#ifdef STACKMEN_HAVE_OSMESA
#include <GL/osmesa.h>

#include "render/lazy_library.h"
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace render {

// The handles of whichever backend won. Create clears those of a failed attempt before trying the
// next, so MakeCurrent and the destructor can tell from the handles which one is live.
struct HeadlessContext::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
#ifdef STACKMEN_HAVE_OSMESA
  OSMesaContext osmesa = nullptr;
  std::vector<std::uint8_t> osmesaBuffer;  // OSMesa's own back buffer; we draw into the FBO instead
#endif
};

namespace {

// Finds name as a whole word in a space-separated list, since strstr alone would also accept a
// longer extension name that begins with it. A null list, which EGL returns when the query is
// unsupported, counts as having none.
bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

// Brings up a surfaceless context step by step and stops at the first missing piece with the
// reason in *why, which must not be null. On failure the handles made so far stay in impl, and the
// caller has to run ReleaseEgl.
bool TryEgl(HeadlessContext::Impl& impl, std::string* why) {
  const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
    *why = "EGL: no EGL_MESA_platform_surfaceless";
    return false;
  }
  impl.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (impl.display == EGL_NO_DISPLAY || !eglInitialize(impl.display, &major, &minor)) {
    *why = "EGL: surfaceless display does not initialise";
    // Cleared so that ReleaseEgl has nothing to undo for a display that never initialised.
    impl.display = EGL_NO_DISPLAY;
    return false;
  }
  const char* ext = eglQueryString(impl.display, EGL_EXTENSIONS);
  if (!HasExtension(ext, "EGL_KHR_surfaceless_context")) {
    *why = "EGL: no EGL_KHR_surfaceless_context";
    return false;
  }
  // The bound API decides what eglCreateContext makes, and EGL starts out with OpenGL ES, so this
  // has to come before the context is created.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *why = "EGL: desktop OpenGL API unavailable";
    return false;
  }
  EGLConfig config = EGL_NO_CONFIG_KHR;
  // With this extension a context needs no config, and EGL_NO_CONFIG_KHR is passed on as it is;
  // otherwise one that can render desktop OpenGL must be chosen.
  if (!HasExtension(ext, "EGL_KHR_no_config_context")) {
    const EGLint cfgAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(impl.display, cfgAttribs, &config, 1, &count) || count < 1) {
      *why = "EGL: no OpenGL config";
      return false;
    }
  }
  const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  impl.context = eglCreateContext(impl.display, config, EGL_NO_CONTEXT, ctxAttribs);
  if (impl.context == EGL_NO_CONTEXT) {
    *why = "EGL: cannot create a GL 3.3 core context";
    return false;
  }
  if (!eglMakeCurrent(impl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl.context)) {
    *why = "EGL: cannot make the surfaceless context current";
    return false;
  }
  return true;
}

void ReleaseEgl(HeadlessContext::Impl& impl) {
  if (impl.display == EGL_NO_DISPLAY) return;
  // Unbound first, because EGL puts off destroying a context for as long as it is current.
  eglMakeCurrent(impl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (impl.context != EGL_NO_CONTEXT) eglDestroyContext(impl.display, impl.context);
  // The display is shared by the whole process and stays initialised: terminating it unloads the driver,
  // and a later context would pay the driver start-up again.
  impl.display = EGL_NO_DISPLAY;
  // With both handles reset, a second call returns at once and MakeCurrent skips the EGL branch.
  impl.context = EGL_NO_CONTEXT;
}

#ifdef STACKMEN_HAVE_OSMESA
// libepoxy only resolves GL through GLX or EGL, so under OSMesa its entry points are pointed at OSMesa's own.
// Every GL function the renderer, its tests and tools call must be listed here.
#define STACKMEN_GL_FUNCTIONS(X) X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFramebuffer) \
   X(glBindRenderbuffer) X(glBindTexture) X(glBindVertexArray) X(glBlendFunc) X(glBlendFuncSeparate) \
   X(glBlitFramebuffer) X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor) \
   X(glClearDepth) X(glColorMask) X(glCompileShader) X(glCreateProgram) X(glCreateShader) X(glCullFace) \
   X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader) \
   X(glDeleteTextures) X(glDeleteVertexArrays) X(glDepthFunc) X(glDepthMask) X(glDisable) \
   X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawArraysInstanced) X(glDrawBuffer) X(glDrawElements) \
   X(glDrawElementsInstanced) X(glDrawElementsInstancedBaseVertex) X(glEnable) X(glEnableVertexAttribArray) \
   X(glFinish) X(glFlush) X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) X(glFrontFace) X(glGenBuffers) \
   X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGenVertexArrays) X(glGetBooleanv) X(glGetError) \
   X(glGetFloatv) X(glGetIntegerv) X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) \
   X(glGetString) X(glGetStringi) X(glGetUniformLocation) X(glIsEnabled) X(glLinkProgram) X(glPixelStorei) \
   X(glPolygonOffset) X(glReadBuffer) X(glReadPixels) X(glRenderbufferStorage) X(glRenderbufferStorageMultisample) \
   X(glScissor) X(glShaderSource) X(glTexBuffer) X(glTexImage2D) X(glTexParameteri) X(glTexSubImage2D) X(glUniform1f) \
   X(glUniform1i) X(glUniform2f) X(glUniform3f) X(glUniform3fv) X(glUniform4f) X(glUniform4fv) X(glUniformMatrix4fv) \
   X(glUseProgram) X(glVertexAttribDivisor) X(glVertexAttribPointer) X(glViewport)

// OSMesa pulls in LLVM: it is opened only when a picture is asked for and EGL cannot give one.
struct OsMesaApi {
  decltype(&::OSMesaCreateContextAttribs) createContextAttribs = nullptr;
  decltype(&::OSMesaMakeCurrent) makeCurrent = nullptr;
  decltype(&::OSMesaDestroyContext) destroyContext = nullptr;
  decltype(&::OSMesaGetProcAddress) getProcAddress = nullptr;
};

// Loads the entry points once per process and remembers the outcome, failure included. The statics
// before ok must stay ahead of it, because its initialiser fills them. The && chain stops at the
// first missing symbol, so error names that one.
const OsMesaApi* OsMesa(std::string* why) {
  static LazyLibrary lib({"libOSMesa.so.8", "libOSMesa.so"});
  static OsMesaApi api;
  static std::string error;
  static const bool ok = [] {
    auto get = [](const char* name, auto& slot) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(lib.Symbol(name, &error));
      return slot != nullptr;
    };
    return get("OSMesaCreateContextAttribs", api.createContextAttribs) && get("OSMesaMakeCurrent", api.makeCurrent) &&
           get("OSMesaDestroyContext", api.destroyContext) && get("OSMesaGetProcAddress", api.getProcAddress);
  }();
  if (!ok && why) *why = "OSMesa: " + error;
  return ok ? &api : nullptr;
}

// Overwrites libepoxy's global function pointers, so from here on GL calls in the whole process go
// to OSMesa. A name OSMesa does not know keeps libepoxy's own pointer.
void PointEpoxyAtOsMesa(const OsMesaApi& api) {
#define STACKMEN_PATCH(name)                                                                   \
  if (OSMESAproc p = api.getProcAddress(#name); p != nullptr) {                               \
    epoxy_##name = reinterpret_cast<decltype(epoxy_##name)>(p);                               \
  }
  STACKMEN_GL_FUNCTIONS(STACKMEN_PATCH)
#undef STACKMEN_PATCH
}

bool TryOsMesa(HeadlessContext::Impl& impl, std::string* why) {
  const int attribs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_PROFILE, OSMESA_CORE_PROFILE,
                         OSMESA_CONTEXT_MAJOR_VERSION, 3, OSMESA_CONTEXT_MINOR_VERSION, 3, 0};
  const OsMesaApi* api = OsMesa(why);
  if (api == nullptr) return false;
  impl.osmesa = api->createContextAttribs(attribs, nullptr);
  if (impl.osmesa == nullptr) {
    *why = "OSMesa: cannot create a GL 3.3 core context";
    return false;
  }
  // OSMesa insists on a colour buffer: 16 x 16 RGBA pixels, 1024 bytes. It keeps the pointer while
  // the context is current, so the vector must not be resized or freed before the context is
  // destroyed.
  impl.osmesaBuffer.assign(4 * 16 * 16, 0);
  if (!api->makeCurrent(impl.osmesa, impl.osmesaBuffer.data(), GL_UNSIGNED_BYTE, 16, 16)) {
    *why = "OSMesa: cannot make the context current";
    return false;
  }
  // Has to happen before Create makes its first GL call through libepoxy.
  PointEpoxyAtOsMesa(*api);
  return true;
}

void ReleaseOsMesa(HeadlessContext::Impl& impl) {
  if (impl.osmesa == nullptr) return;
  OsMesa(nullptr)->destroyContext(impl.osmesa);
  impl.osmesa = nullptr;
}
#endif

}  // namespace

// Returns null with the reason in *error when no backend works, the version is too low or the
// framebuffer is incomplete. Sizes below 1 become 1. STACKMEN_GL_BACKEND set to "egl" or "osmesa"
// limits the attempt to that backend; another non-empty value matches neither and ends in the "no
// backend" error.
std::unique_ptr<HeadlessContext> HeadlessContext::Create(int width, int height, std::string* error) {
  std::unique_ptr<HeadlessContext> ctx(new HeadlessContext());
  ctx->impl_ = std::make_unique<Impl>();
  ctx->width_ = width > 0 ? width : 1;
  ctx->height_ = height > 0 ? height : 1;
  const char* forced = std::getenv("STACKMEN_GL_BACKEND");
  const std::string force = forced != nullptr ? forced : "";
  std::string reasons;
  std::string why;
  if (force.empty() || force == "egl") {
    if (TryEgl(*ctx->impl_, &why)) {
      // A non-empty backend_ is the sign that a context exists: it skips the OSMesa attempt and
      // tells the destructor that there is GL state to free.
      ctx->backend_ = "egl-surfaceless";
    } else {
      ReleaseEgl(*ctx->impl_);
      reasons += why;
    }
  }
#ifdef STACKMEN_HAVE_OSMESA
  if (ctx->backend_.empty() && (force.empty() || force == "osmesa")) {
    if (TryOsMesa(*ctx->impl_, &why)) {
      ctx->backend_ = "osmesa";
    } else {
      ReleaseOsMesa(*ctx->impl_);
      reasons += (reasons.empty() ? "" : "; ") + why;
    }
  }
#endif
  if (ctx->backend_.empty()) {
    if (error != nullptr) *error = "no headless GL 3.3 context: " + (reasons.empty() ? "no backend" : reasons);
    return nullptr;
  }
  if (epoxy_gl_version() < 33) {
    if (error != nullptr) *error = "headless context is older than GL 3.3 (" + ctx->backend_ + ")";
    return nullptr;
  }
  const GLubyte* name = glGetString(GL_RENDERER);
  ctx->glRenderer_ = name != nullptr ? reinterpret_cast<const char*>(name) : "";
  ctx->MakeFramebuffer();
  // Checks the object just made, since MakeFramebuffer leaves it bound.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    if (error != nullptr) *error = "headless framebuffer incomplete (" + ctx->backend_ + ")";
    return nullptr;
  }
  return ctx;
}

HeadlessContext::~HeadlessContext() {
  if (!impl_) return;
  if (!backend_.empty()) {
    // GL objects can be deleted only while their context is current, so this comes before either
    // release.
    MakeCurrent();
    FreeFramebuffer();
  }
  ReleaseEgl(*impl_);
#ifdef STACKMEN_HAVE_OSMESA
  ReleaseOsMesa(*impl_);
#endif
}

void HeadlessContext::MakeCurrent() {
  if (impl_->context != EGL_NO_CONTEXT) {
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context);
  }
#ifdef STACKMEN_HAVE_OSMESA
  if (impl_->osmesa != nullptr) {
    OsMesa(nullptr)->makeCurrent(impl_->osmesa, impl_->osmesaBuffer.data(), GL_UNSIGNED_BYTE, 16, 16);
  }
#endif
}

void HeadlessContext::Bind() {
  MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
}

// Uses renderbuffers, not textures, so the picture leaves through a read or a blit. Depth and
// stencil share one packed buffer attached to the combined point. The new framebuffer stays bound
// with a matching viewport.
void HeadlessContext::MakeFramebuffer() {
  glGenFramebuffers(1, &fbo_);
  glGenRenderbuffers(1, &colorRb_);
  glGenRenderbuffers(1, &depthRb_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
  glViewport(0, 0, width_, height_);
}

void HeadlessContext::FreeFramebuffer() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
  if (colorRb_ != 0) glDeleteRenderbuffers(1, &colorRb_);
  if (depthRb_ != 0) glDeleteRenderbuffers(1, &depthRb_);
  // Zeroed names make a repeated call skip the deletes.
  fbo_ = colorRb_ = depthRb_ = 0;
}

// Replaces the framebuffer, so the old picture is lost and the GL names may change; the new one is
// left bound.
void HeadlessContext::Resize(int width, int height) {
  MakeCurrent();
  FreeFramebuffer();
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  MakeFramebuffer();
}

// Returns tightly packed RGBA bytes, width x height x 4, with the bottom row first as GL delivers
// them. glReadPixels waits for pending drawing. Only the read binding is changed, so the draw
// target stays as it was.
std::vector<std::uint8_t> HeadlessContext::ReadPixels() {
  MakeCurrent();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4u);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // Without this a larger alignment left by other code would pad the rows: at width 3 a row is 12
  // bytes, but alignment 8 makes it 16 and overruns the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace render
