#pragma once
// Shared by the fuzz targets: a fault the fuzzer must see as a crash, and the one-line rule.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz fault: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Every fault report is exactly one line, so logs and traces stay one event per line.
// One line, and no control character at all: quoted outside text must be escaped.
inline void RequireOneLine(std::string_view line) {
  if (line.find_first_of("\r\n") != std::string_view::npos) Fault("report spans several lines", line);
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) Fault("report holds a control character", line);
}

}  // namespace fuzz
