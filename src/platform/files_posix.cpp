// POSIX forms of the file operations of files.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/files.h"

namespace ts {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

class fileDescriptor {
 public:
  explicit fileDescriptor(int fd) : fd_(fd) {}
  ~fileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  fileDescriptor(const fileDescriptor&) = delete;
  fileDescriptor& operator=(const fileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// POSIX rename already replaces the target atomically.
std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return lastError();
  return {};
}

std::error_code readFileInto(const std::string& path, std::size_t limit, std::string& buffer,
                             std::size_t& length) {
  length = 0;
  // Non-blocking, so that a pipe named like a font cannot hang the caller.
  const fileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return lastError();
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return lastError();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(info.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    return std::make_error_code(std::errc::file_too_large);
  }
  // One byte more than the size: a read that falls short of it has met the end.
  std::size_t want = static_cast<std::size_t>(info.st_size) + 1;
  if (buffer.size() < want) {
    // Grown by doubling, so that a run of ever larger files reallocates rarely;
    // cleared first, as nothing in it is kept.
    const std::size_t grown = std::max(want, std::min(limit + 1, 2 * buffer.size()));
    buffer.clear();
    buffer.resize(grown);
  }
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data() + length, want - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    length += static_cast<std::size_t>(got);
    if (got == 0 || length < want) break;
    // The file grew since its size was taken.
    if (length > limit) return std::make_error_code(std::errc::file_too_large);
    want = std::min(limit + 1, 2 * want);
    if (buffer.size() < want) buffer.resize(want);
  }
  if (length > limit) return std::make_error_code(std::errc::file_too_large);
  return {};
}

}  // namespace ts
