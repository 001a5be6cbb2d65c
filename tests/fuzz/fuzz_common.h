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
inline void RequireOneLine(std::string_view line) {
  if (line.find_first_of("\r\n") != std::string_view::npos) Fault("report spans several lines", line);
}

}  // namespace fuzz
