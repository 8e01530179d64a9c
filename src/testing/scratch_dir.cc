/*
 * Makes a uniquely named directory, reads and writes small files in it, and deletes the whole tree
 * on destruction. Clean-up passes error codes throughout, so a failure there does not throw out of
 * the destructor.
 */
#include "testing/scratch_dir.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace celqor::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so afterwards pattern holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Tests take write or search permission away from directories to provoke failures; give it
  // back first so that everything below can be removed.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Setting permissions follows symbolic links, so links are skipped to leave directories
    // outside the tree alone.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // This must precede the increment, which opens the directory to descend into it.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

fs::path ScratchDir::write(const std::string& name, std::string_view content) const {
  const fs::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return file;
}

std::string ScratchDir::read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace celqor::testing
