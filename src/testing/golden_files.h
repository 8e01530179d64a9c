#pragma once

// The golden fixtures under testdata/ shared by the back end's and the page's tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace celqor::testing {

// The names (without extension) of the files in `dir` that end in `extension` (".bin"), sorted.
inline std::vector<std::string> golden_stems(const std::filesystem::path& dir,
                                             std::string_view extension) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == extension) names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The whole file; empty when it cannot be read.
inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace celqor::testing
