/*
 * Drives the minisign command line program for tests, with its keys kept in a scratch directory. A
 * name stands for a pair of files there, one ending in .pub and one in .key, so generate has to
 * succeed before that name can be used to sign or to read a public key.
 */
#include "testing/minisign_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace celqor::testing {
namespace {

// Runs a program with arguments (no shell), its output discarded; true when it exits with 0.
bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A failed exec exits with 127, and death by a signal is no normal exit, so both give false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

MinisignTool::MinisignTool() = default;
MinisignTool::~MinisignTool() = default;

std::filesystem::path MinisignTool::write(const std::string& name, std::string_view content) const {
  return dir_.write(name, content);
}

std::string MinisignTool::read(const std::filesystem::path& path) { return ScratchDir::read(path); }

bool MinisignTool::generate(const std::string& name) const {
  // -W makes a key without a password, so signing asks for none; -f replaces an existing pair.
  return run({"minisign", "-G", "-W", "-f", "-p", (dir_ / (name + ".pub")).string(), "-s",
              (dir_ / (name + ".key")).string()});
}

std::string MinisignTool::public_key_file(const std::string& name) const {
  return read(dir_ / (name + ".pub"));
}

std::string MinisignTool::public_key_base64(const std::string& name) const {
  const std::string text = public_key_file(name);
  const size_t first = text.find('\n');
  const size_t second = text.find('\n', first + 1);
  // The key is the file's second line: for "c\nKEY\n", first is 1 and second is 5, so 3 characters
  // are taken from position 2.
  return text.substr(first + 1, second - first - 1);
}

bool MinisignTool::sign(const std::string& name, const std::filesystem::path& file, bool legacy,
                        const std::string& trusted_comment) const {
  std::vector<std::string> argv = {
      "minisign",      "-S", "-s",         (dir_ / (name + ".key")).string(), "-t",
      trusted_comment, "-m", file.string()};
  if (legacy) argv.push_back("-l");
  return run(argv);
}

}  // namespace celqor::testing
