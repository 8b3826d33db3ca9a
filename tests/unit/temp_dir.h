// A temporary folder for real-disk tests, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ts {

class scopedTempDir {
 public:
  scopedTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "typeswap-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~scopedTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scopedTempDir(const scopedTempDir&) = delete;
  scopedTempDir& operator=(const scopedTempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ts
