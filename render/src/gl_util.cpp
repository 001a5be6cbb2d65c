/*
 * Builds a GL program from two shader sources, reporting the failing stage and the driver's log
 * through an optional string. It needs a current GL context, and the caller owns the returned
 * program.
 */
#include "gl_util.h"

#include <vector>

namespace render::detail {
namespace {

std::string InfoLog(GLuint obj, bool program) {
  GLint len = 0;
  if (program) {
    glGetProgramiv(obj, GL_INFO_LOG_LENGTH, &len);
  } else {
    glGetShaderiv(obj, GL_INFO_LOG_LENGTH, &len);
  }
  // At least one zeroed byte, so an object without a log yields an empty string.
  std::vector<char> buf(static_cast<std::size_t>(len > 1 ? len : 1), '\0');
  if (program) {
    glGetProgramInfoLog(obj, len, nullptr, buf.data());
  } else {
    glGetShaderInfoLog(obj, len, nullptr, buf.data());
  }
  return std::string(buf.data());
}

GLuint Compile(GLenum kind, const char* src, std::string* error) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    if (error != nullptr) *error = (kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + InfoLog(s, false);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint BuildProgram(const char* vertexSrc, const char* fragmentSrc, std::string* error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSrc, error);
  if (vs == 0) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSrc, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // The linked program keeps attached shaders alive; flagging them now means that deleting the
  // program frees them too, and a failed link leaks nothing.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok == 0) {
    if (error != nullptr) *error = "link: " + InfoLog(p, true);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace render::detail
