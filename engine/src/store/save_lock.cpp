#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/store.h"

namespace engine {

SaveLock::SaveLock(const std::filesystem::path& explicitDirectory)
    : directory_(Store::ResolveDirectory(explicitDirectory)) {
  if (directory_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  const std::filesystem::path file = directory_ / kFileName;
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a lock needs no write access
  if (fd_ < 0) return;
  int rc = 0;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    outcome_ = Outcome::kHeld;
    return;
  }
  outcome_ = errno == EWOULDBLOCK ? Outcome::kInUse : Outcome::kNoLock;
  ::close(fd_);
  fd_ = -1;
}

// Closing the file releases the lock; so does the end of the process, however it ends.
SaveLock::~SaveLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
