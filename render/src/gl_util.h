#pragma once

#include <epoxy/gl.h>

#include <string>

namespace render::detail {

// Compiles and links a program; 0 with the driver's message in *error on failure.
GLuint BuildProgram(const char* vertexSrc, const char* fragmentSrc, std::string* error);

}  // namespace render::detail
