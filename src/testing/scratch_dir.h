#pragma once

// A private temporary directory for one test, removed with everything in it when the object goes
// (even where a test took permissions away).

#include <filesystem>
#include <string>
#include <string_view>

namespace celqor::testing {

class ScratchDir {
 public:
  // Creates a new directory named <stem>_XXXXXX in the system's temporary directory.
  explicit ScratchDir(std::string_view stem = "celqor_test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes (or replaces) the file `name` inside the directory; answers its path.
  std::filesystem::path write(const std::string& name, std::string_view content) const;
  // The whole content of a file; empty when it cannot be read.
  static std::string read(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};

}  // namespace celqor::testing
