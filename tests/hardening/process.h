#pragma once
// Runs the stackmen binary as a child process: optional file-size limit (a full disk for the
// save file), output captured through pipes (never limited), and a kill at a chosen moment.
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hardening {

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

struct RunOptions {
  // Bytes a regular file may grow to (RLIMIT_FSIZE; writes past it fail with EFBIG); 0: no limit.
  rlim_t fileSizeLimit = 0;
  // With a limit: whether the child starts with SIGXFSZ ignored (a shell's `ulimit -f` does not).
  bool ignoreFileSizeSignal = true;
  // Polled about every millisecond while the child runs; returning true kills it with SIGKILL.
  std::function<bool()> killWhen;
  double timeoutSeconds = 600.0;  // then it is killed and the result says signal 9
};

RunResult RunProcess(const std::vector<std::string>& args, const RunOptions& options = {});

// Lines of a file written so far; a last line without its newline is left out.
std::vector<std::string> CompleteLines(const std::filesystem::path& file);

}  // namespace hardening
