#pragma once

// Test helper: key pairs and signatures made by the minisign command-line tool at test time, in a
// private temporary directory.

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/scratch_dir.h"

namespace celqor::testing {

class MinisignTool {
 public:
  MinisignTool();
  ~MinisignTool();
  MinisignTool(const MinisignTool&) = delete;
  MinisignTool& operator=(const MinisignTool&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }
  // Writes a file below dir().
  std::filesystem::path write(const std::string& name, std::string_view content) const;
  static std::string read(const std::filesystem::path& path);

  // Makes key pair `name` (no password): dir()/name.pub and dir()/name.key. False on failure.
  bool generate(const std::string& name) const;
  // The public-key file text and its bare second line.
  std::string public_key_file(const std::string& name) const;
  std::string public_key_base64(const std::string& name) const;
  // Signs `file` with key `name` into `file`.minisig (prehashed unless `legacy`).
  bool sign(const std::string& name, const std::filesystem::path& file, bool legacy,
            const std::string& trusted_comment = "timestamp:1 file:test") const;

 private:
  ScratchDir dir_{"celqor_minisign"};
};

}  // namespace celqor::testing
