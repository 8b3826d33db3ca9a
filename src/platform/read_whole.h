// The part of readFileInto (files.h) that both platforms share: given the size the
// open file reported and a way to read more of it, fill the buffer. Included only by
// files_posix.cpp and files_win32.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>

namespace ts {

// readSome(destination, count, got) reads up to count bytes and sets got; a short
// read is taken as the end of the file, as it is for regular files.
template <class ReadSome>
std::error_code readWhole(std::uint64_t size, std::size_t limit, std::string& buffer,
                          std::size_t& length, ReadSome readSome) {
  length = 0;
  if (size > limit) return std::make_error_code(std::errc::file_too_large);
  // One byte more than the size: a read that falls short of it has met the end.
  std::size_t want = static_cast<std::size_t>(size) + 1;
  if (buffer.size() < want) {
    // Grown by doubling, so that a run of ever larger files reallocates rarely;
    // cleared first, as nothing in it is kept.
    const std::size_t grown = std::max(want, std::min(limit + 1, 2 * buffer.size()));
    buffer.clear();
    buffer.resize(grown);
  }
  for (;;) {
    std::size_t got = 0;
    if (std::error_code failed = readSome(buffer.data() + length, want - length, got)) {
      return failed;
    }
    length += got;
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
