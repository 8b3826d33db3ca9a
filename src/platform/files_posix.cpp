// POSIX forms of the file operations of files.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/read_whole.h"

namespace ts {

namespace {

// Reads errno at once, so it must run straight after the failing call, before another call can
// overwrite errno; the generic category lets ENOENT and EACCES compare equal to the portable
// conditions callers test.
std::error_code lastError() { return {errno, std::generic_category()}; }

// Closes the descriptor on every return path of readFileInto; a negative one from a failed open is
// never closed, and copying is deleted so no descriptor is closed twice.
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
  // Pipes, devices and sockets are refused here, before any read.
  if (!S_ISREG(info.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  // The fstat size only sizes the buffer; readWhole reads on until a short read, so growth past
  // the limit is still caught.
  return readWhole(static_cast<std::uint64_t>(info.st_size), limit, buffer, length,
                   [&](char* to, std::size_t count, std::size_t& got) -> std::error_code {
                     ssize_t n;
                     // Retries reads that a signal interrupted; zero bytes means end of file.
                     do {
                       n = ::read(file.get(), to, count);
                     } while (n < 0 && errno == EINTR);
                     if (n < 0) return lastError();
                     got = static_cast<std::size_t>(n);
                     return {};
                   });
}

}  // namespace ts
