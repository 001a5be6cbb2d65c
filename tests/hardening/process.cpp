/*
 * Forks a child, points its stdout and stderr at two pipes and gathers what it writes until both
 * reach end of file. The loop that reads also asks killWhen and checks the timeout, so no second
 * thread is needed. The child is reaped after the loop, and its status becomes either an exit code
 * or a signal.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace hardening {

namespace {
void Drain(int fd, std::string& into, bool& open) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<size_t>(n));
  else open = false;
}
}  // namespace

RunResult RunProcess(const std::vector<std::string>& args, const RunOptions& options) {
  int out[2];
  int err[2];
  RunResult result;
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (options.fileSizeLimit > 0) {
      // Left at its default, the signal kills a program that does not ignore it itself.
      signal(SIGXFSZ, options.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  // If the parent kept its write ends open, read would never report end of file and the loop below
  // would not finish.
  close(out[1]);
  close(err[1]);
  const auto start = std::chrono::steady_clock::now();
  bool outOpen = true;
  bool errOpen = true;
  bool killed = false;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(fds, 2, 1);
    // A hung-up pipe can still hold data: 10000 bytes left take reads of 4096, 4096 and 1808, and
    // the next one returns 0 and clears the flag.
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) Drain(out[0], result.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) Drain(err[0], result.err, errOpen);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The loop goes on after the kill, so output already in the pipes is still collected.
    if (!killed && ((options.killWhen && options.killWhen()) || elapsed > options.timeoutSeconds)) {
      kill(child, SIGKILL);
      killed = true;
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::vector<std::string> CompleteLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  size_t pos = 0;
  // "a\nb\nc" gives "a" and "b"; the search from "c" finds no newline and ends the loop.
  for (size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1) lines.push_back(text.substr(pos, nl - pos));
  return lines;
}

}  // namespace hardening
