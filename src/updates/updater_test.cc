/*
 * Runs the updater end to end against an HTTP server on the loopback address, with generated
 * minisign keys and a scratch file as the installed program. The main fixture publishes a signed
 * manifest and payload before a test starts. The test then takes a release from a check, changes
 * the server, the settings or the release, and looks at the error text, the program's bytes, the
 * posted events and the request counts. Parameterized suites cover refusals, package ownership,
 * version order and addresses, and further tests drive the service commands through a command
 * table.
 */
#include "updates/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/command.h"
#include "testing/loopback.h"
#include "testing/minisign_tool.h"
#include "testing/test_platform.h"
#include "updates/updater_service.h"
#include "updates/updates_commands.h"

namespace celqor {
namespace {

using testing::MinisignTool;
namespace fs = std::filesystem;

// The length macro counts the terminating NUL that sodium_bin2base64 writes, so the last character
// is cut off again: 3 bytes give a buffer of 5 and a result of 4 characters.
std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A small HTTP/1.1 server on 127.0.0.1 for the updater: fixed responses by path, one request per
// connection.
class LoopbackHttp {
 public:
  struct Response {
    int status = 200;
    std::string body;
    // Pasted straight before the Connection header, so a nonempty value must end with its own line
    // break.
    std::string extra_headers;  // e.g. "Location: ...\r\n"
    bool chunked = false;       // no Content-Length
  };

  // The handler touches the maps through this, so the server must be the last member also for
  // construction: a connection then finds the mutex and the maps ready.
  LoopbackHttp() : server_([this](int fd) { serve(fd); }) {}

  void route(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(response);
  }
  std::string url(const std::string& path) const { return "http://" + server_.endpoint() + path; }
  // A path that was not requested gets a zero entry through operator[] and answers 0, which is why
  // this method is not const.
  int requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_[path];
  }

 private:
  // Reads up to the blank line that ends the headers; a request body is not looked at. The path
  // lies between the first two spaces: in "GET /latest.json HTTP/1.1" start is 4 and the length
  // 12. If the client closes without sending anything, find gives npos, start wraps to 0 and the
  // path is empty, which ends in the 404 answer.
  void serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Response response{404, "not found", "", false};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the route is looked up, so requests for unknown paths show in the counts
      // too.
      ++hits_[path];
      // The response is copied, so the lock is free again before the reply is sent and a test can
      // change routes meanwhile.
      if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
    }
    std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " X\r\n" +
                        response.extra_headers + "Connection: close\r\n";
    if (response.chunked) {
      reply += "Transfer-Encoding: chunked\r\n\r\n";
      // Five bytes a chunk, each with its size in hex: the 27 bytes of kPayload go out as five
      // chunks of 5 and one of 2.
      for (size_t at = 0; at < response.body.size(); at += 5) {
        const std::string piece = response.body.substr(at, 5);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        reply += size + piece + "\r\n";
      }
      // The chunk of size zero ends the body; without it the client would have to treat the
      // download as cut short.
      reply += "0\r\n\r\n";
    } else {
      reply +=
          "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" + response.body;
    }
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Waits for the client to close. Closing a socket that still has unread input can reset the
    // connection, and the client could then lose the end of the reply.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
  }

  std::mutex mutex_;
  std::map<std::string, Response> routes_;
  std::map<std::string, int> hits_;
  testing::LoopbackServer server_;  // last: stopped before the routes go
};

// 27 bytes long, the number that the Started and Progress events carry in the tests below.
const std::string kPayload = "#!/bin/sh\necho new version\n";

// googletest makes a new fixture object for each test, so the server's routes and counts, the
// settings and the events start empty. The key tool is static and shared by the tests of one
// suite, and so is its folder.
class UpdaterTest : public ::testing::Test {
 protected:
  // Two keys: "updater" is the one the settings trust, "stranger" signs what must be refused. The
  // parameterized suites derived from this fixture run this step again for themselves, after the
  // previous suite has deleted its tool.
  static void SetUpTestSuite() {
    tool_ = new MinisignTool();
    ASSERT_TRUE(tool_->generate("updater"));
    ASSERT_TRUE(tool_->generate("stranger"));
  }
  static void TearDownTestSuite() {
    delete tool_;
    tool_ = nullptr;
  }

  void SetUp() override {
    // Counts on across tests, since they share the tool's folder: the first test gets program-1
    // and dpkg-1, the second program-2 and dpkg-2. Nothing a test left in its program file or
    // package database reaches the next one.
    static int serial = 0;
    install_ = tool_->write("program-" + std::to_string(++serial), "old program");
    // InstallsAVerifiedUpdateWithEvents expects these bits again on the replaced file.
    fs::permissions(install_, fs::perms(0755));
    config_.endpoint = http_.url("/latest.json");
    config_.pubkey = b64(tool_->public_key_file("updater"));
    config_.current_version = "1.0.0";
    config_.target = "linux-test";
    config_.install_path = install_;
    // The server speaks plain http, which the updater refuses without this setting.
    config_.allow_loopback_http = true;
    // No package database unless a test makes one.
    config_.package_database = tool_->dir() / ("dpkg-" + std::to_string(serial));
    publish("1.0.1", kPayload, "updater");
  }

  // Serves `served` as the payload with a signature over `signed_bytes` by key `key`.
  void publish(const std::string& version, const std::string& signed_bytes, const std::string& key,
               const std::string& served = "") {
    // Writes and signs the payload, then points both routes at it. The signature covers
    // `signed_bytes` even when `served` differs, which is how a tampered download is made. An
    // empty `served` means that the signed bytes themselves are served.
    const fs::path file = tool_->write("payload-" + key, signed_bytes);
    ASSERT_TRUE(tool_->sign(key, file, false));
    const std::string signature = b64(MinisignTool::read(file.string() + ".minisig"));
    // The signature is base64 and the address is plain text, so both can be pasted between JSON
    // quotes without escaping.
    http_.route("/latest.json",
                {200,
                 R"({"version":")" + version +
                     R"(","notes":"Fixes","pub_date":"2026-12-01T09:00:00Z",)"
                     R"("platforms":{"linux-test":{"url":")" +
                     http_.url("/payload") + R"(","signature":")" + signature + R"("}}})",
                 "", false});
    http_.route("/payload", {200, served.empty() ? signed_bytes : served, "", false});
  }

  // Makes one request for the manifest and none for the payload, so tests can count payload
  // requests from zero. It uses EXPECT because ASSERT needs a function that returns void; after a
  // failure it hands back an empty release, so that nothing dereferences a missing value.
  UpdateRelease checked() {
    auto found = check_for_update(config_);
    EXPECT_TRUE(found.ok()) << found.error();
    EXPECT_TRUE(found.ok() && found->has_value());
    return found.ok() && found->has_value() ? **found : UpdateRelease{};
  }

  static MinisignTool* tool_;
  LoopbackHttp http_;
  UpdaterConfig config_;
  fs::path install_;
  TestPlatform::Sink events_;
};
MinisignTool* UpdaterTest::tool_ = nullptr;

// A version that is not newer is a success without a value, not an error. The loop covers an equal
// version, an older one and a pre-release of the running version.
TEST_F(UpdaterTest, CheckReportsOnlyNewerVersions) {
  const UpdateRelease release = checked();
  EXPECT_EQ(release.version, "1.0.1");
  EXPECT_EQ(release.body, "Fixes");
  EXPECT_EQ(release.date, "2026-12-01T09:00:00Z");
  EXPECT_EQ(release.url, http_.url("/payload"));

  for (const char* version : {"1.0.0", "0.9.9", "1.0.1-rc.1"}) {
    publish(version, kPayload, "updater");
    // 1.0.1-rc.1 is newer than 1.0.0 and would be offered there. It has to meet a running 1.0.1,
    // which a pre-release precedes.
    config_.current_version = std::string(version) == "1.0.1-rc.1" ? "1.0.1" : "1.0.0";
    auto found = check_for_update(config_);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
}

// The server sends headers and body in one go, and the test expects the 27 bytes to be reported as
// one chunk: contentLength 27, chunkLength 27, then Finished.
TEST_F(UpdaterTest, InstallsAVerifiedUpdateWithEvents) {
  const UpdateRelease release = checked();
  auto installed = download_and_install(config_, release, events_);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(MinisignTool::read(install_), kPayload);
  struct stat info {};
  ASSERT_EQ(::stat(install_.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits together with set-id and sticky. A
  // new file made with default permissions would not have 0755, so this shows that the bits were
  // carried over.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  ASSERT_GE(events_.messages.size(), 3u);
  EXPECT_EQ(events_.messages.front(), R"({"event":"Started","data":{"contentLength":)" +
                                          std::to_string(kPayload.size()) + "}}");
  EXPECT_EQ(events_.messages[1], R"({"event":"Progress","data":{"chunkLength":)" +
                                     std::to_string(kPayload.size()) + "}}");
  EXPECT_EQ(events_.messages.back(), R"({"event":"Finished"})");
}

TEST_F(UpdaterTest, ChunkedDownloadHasNoContentLength) {
  const UpdateRelease release = checked();
  // Changes the transfer only. The release checked before still names this path, and its signature
  // still fits the same bytes.
  http_.route("/payload", {200, kPayload, "", true});
  ASSERT_TRUE(download_and_install(config_, release, events_).ok());
  EXPECT_EQ(events_.messages.front(), R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(MinisignTool::read(install_), kPayload);
}

TEST_F(UpdaterTest, RedirectsWithinTheAllowedSchemesAreFollowed) {
  const UpdateRelease release = checked();
  http_.route("/moved", {200, kPayload, "", false});
  // The relative Location resolves to the loopback server again, which the settings allow. The
  // signature was made for the bytes now served at /moved, so the update must pass after the extra
  // hop.
  http_.route("/payload", {302, "", "Location: /moved\r\n", false});
  ASSERT_TRUE(download_and_install(config_, release, events_).ok());
  EXPECT_EQ(MinisignTool::read(install_), kPayload);
}

// One way an install must fail. `arrange` runs between the check and the install and may change
// the server's routes, the settings or the release itself.
struct RefusalCase {
  const char* name;
  // Takes the base fixture because the derived one is declared below and itself needs this struct.
  // The cases cast back down, which holds because they run on that derived fixture only.
  std::function<void(UpdaterTest&, UpdateRelease&)> arrange;
  std::string error_prefix;
  // False makes the test demand zero payload requests; true demands nothing about them.
  bool downloads;  // whether the payload may have been requested
};

// The using declarations make these protected members public, since the case lambdas are outside
// the class.
class UpdaterRefusalTest : public UpdaterTest, public ::testing::WithParamInterface<RefusalCase> {
 public:
  using UpdaterTest::config_;
  using UpdaterTest::http_;
  using UpdaterTest::publish;
};

// The release is fetched first and spoiled afterwards, so the failure belongs to the install and
// not to the check.
TEST_P(UpdaterRefusalTest, LeavesTheProgramUntouched) {
  UpdateRelease release = checked();
  GetParam().arrange(*this, release);
  auto installed = download_and_install(config_, release, events_);
  ASSERT_FALSE(installed.ok());
  // rfind with position 0 can match at the very start only, so this is a prefix test; the rest of
  // the message may vary.
  EXPECT_EQ(installed.error().rfind(GetParam().error_prefix, 0), 0u) << installed.error();
  EXPECT_EQ(MinisignTool::read(install_), "old program");
  if (!GetParam().downloads) {
    EXPECT_EQ(http_.requests("/payload"), 0);
  }
  // No temporary file is left beside the program.
  for (const auto& entry : fs::directory_iterator(install_.parent_path())) {
    EXPECT_EQ(entry.path().string().find(".update-"), std::string::npos) << entry.path();
  }
}

// Cases that edit the release in place (version, signature, address) fail before a download, so
// their last field is false. Cases that change what the server hands out show up only after a
// request. SameVersion, for example, sets 1.0.0 against a running 1.0.0: nothing is newer, so the
// payload is not asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterRefusalTest,
    ::testing::Values(
        // The server hands out other bytes than the ones that were signed.
        RefusalCase{"TamperedPayload",
                    [](UpdaterTest& t, UpdateRelease&) {
                      // The manifest again carries a good signature over kPayload, while the
                      // payload has one line more. The release from the first check therefore
                      // needs no refresh, and the mismatch shows after the download.
                      static_cast<UpdaterRefusalTest&>(t).publish("1.0.1", kPayload, "updater",
                                                                  kPayload + "rm -rf ~\n");
                    },
                    "Minisign signature verification failed: The signature verification failed",
                    true},
        RefusalCase{"SignedBySomeoneElse",
                    [](UpdaterTest& t, UpdateRelease& r) {
                      auto& self = static_cast<UpdaterRefusalTest&>(t);
                      self.publish("1.0.1", kPayload, "stranger");
                      // Fetched again because the first release carries the trusted key's
                      // signature; the new one has the stranger's signature over the very bytes
                      // that are served.
                      r = *(*check_for_update(self.config_));
                    },
                    "Minisign signature verification failed: The signature was created with a "
                    "different key than the one provided",
                    true},
        RefusalCase{"OlderVersion", [](UpdaterTest&, UpdateRelease& r) { r.version = "0.9.0"; },
                    "Refusing to install version 0.9.0", false},
        RefusalCase{"SameVersion", [](UpdaterTest&, UpdateRelease& r) { r.version = "1.0.0"; },
                    "Refusing to install version 1.0.0", false},
        RefusalCase{
            "CutSignature",
            [](UpdaterTest&, UpdateRelease& r) { r.signature = b64("untrusted comment: x\n"); },
            "Invalid minisign signature format: Invalid encoding in minisign data", false},
        RefusalCase{
            "PlainHttpElsewhere",
            [](UpdaterTest&, UpdateRelease& r) { r.url = "http://example.invalid/payload"; },
            "Refusing update address http://example.invalid/payload: only HTTPS", false},
        RefusalCase{"RedirectToPlainHttpElsewhere",
                    [](UpdaterTest& t, UpdateRelease&) {
                      // The first address is on the loopback host and passes, so /payload is
                      // requested once. The refusal concerns the redirect's target, which has to
                      // obey the same address rule.
                      static_cast<UpdaterRefusalTest&>(t).http_.route(
                          "/payload",
                          {302, "", "Location: http://example.invalid/payload\r\n", false});
                    },
                    "Refusing update address http://example.invalid/payload: only HTTPS", true},
        RefusalCase{
            "MissingPayload",
            [](UpdaterTest& t, UpdateRelease&) {
              // The 404 has a body of its own, which must not be taken for a payload; the status
              // is reported instead of a signature error.
              static_cast<UpdaterRefusalTest&>(t).http_.route("/payload", {404, "no", "", false});
            },
            "Update download failed: HTTP status 404", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's folder does not exist here. The message has the same form as for missing
// permission, with the system's text and number for ENOENT, 2, in the brackets.
TEST_F(UpdaterTest, UnwritableTargetIsAClearError) {
  const UpdateRelease release = checked();
  config_.install_path = tool_->dir() / "missing-dir" / "celqor";
  auto installed = download_and_install(config_, release, events_);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Cannot install the update: " + config_.install_path.string() +
                                   " is not writable (No such file or directory (os error 2))");
}

// While alive, the calling thread obeys file permission bits even as root: the capabilities that
// override them leave its effective set (capabilities belong to a thread, so the test's own thread
// is the one that must run the operation). They stay permitted and come back at the end.
class PermissionBitsApply {
 public:
  // Pid 0 in the header means the calling thread. If the capabilities cannot be read, active_
  // stays false and the destructor restores nothing.
  PermissionBitsApply() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Version 3 splits a set into two 32-bit words; CAP_TO_INDEX picks the word and CAP_TO_MASK
    // the bit. These three are numbers 1, 2 and 3, so word 0 loses the bits 2, 4 and 8.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    // Lowering the effective set needs no privilege, so this also succeeds for an ordinary user,
    // who has none of these bits to lose.
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionBitsApply() {
    // Raising the effective bits again is allowed because the permitted set was left as it was.
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  // A copy would restore the saved set a second time, possibly while another guard still relies on
  // the reduced one.
  PermissionBitsApply(const PermissionBitsApply&) = delete;
  PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;
  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// An installed program: the file in a directory this process may not write (root's 0755 directory
// seen by a user; here a 0555 directory, with the override capabilities dropped when running as
// root). The install fails with the OS error, before anything is downloaded, and leaves the
// directory exactly as it was.
TEST_F(UpdaterTest, ProgramInAReadOnlyDirectoryIsLeftWhole) {
  const UpdateRelease release = checked();
  const fs::path dir = tool_->dir() / "installed";
  fs::create_directory(dir);
  const fs::path program = dir / "celqor-window";
  { std::ofstream(program) << "old program"; }
  fs::permissions(program, fs::perms(0755));
  // Comes after the program is written, since no file can be created in the folder from here on.
  // 0555 still allows listing and entering it.
  fs::permissions(dir, fs::perms(0555));
  // A destructor does this because a failing ASSERT returns from the test at once. The object is
  // declared outside the block below, so it also outlives the capability guard.
  struct Writable {
    fs::path dir;
    ~Writable() { fs::permissions(dir, fs::perms(0755)); }  // so the scratch folder can go
  } writable_again{dir};
  config_.install_path = program;
  const std::string refused = "Cannot install the update: " + program.string() +
                              " is not writable (Permission denied (os error 13))";
  {
    PermissionBitsApply as_a_user;
    ASSERT_TRUE(as_a_user.active()) << "cannot drop the permission override capabilities";
    // Otherwise the test would prove nothing: this thread really cannot make a file there.
    const int probe = ::open((dir / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // O_EXCL together with O_CREAT makes a new file the only way to succeed, so a leftover probe
    // could not hide a wrong result.
    ASSERT_LT(probe, 0) << "the read-only directory is writable for this test";
    ASSERT_EQ(errno, EACCES);

    auto installed = download_and_install(config_, release, events_);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), refused);
    EXPECT_EQ(http_.requests("/payload"), 0);
    // Not even Started was posted: the refusal comes before the download begins.
    EXPECT_TRUE(events_.messages.empty());

    // The install step itself, should the directory become read-only during the download.
    auto replaced = replace_file_atomically(
        program, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kPayload.data()),
                                          kPayload.size()));
    // Called directly, so the earlier check in download_and_install cannot answer for it; the
    // replacement has to meet the error itself and word it the same way.
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error(), refused);
  }
  EXPECT_EQ(MinisignTool::read(program), "old program");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path());
  // Compares the whole listing, so a leftover temporary file of whatever name would fail the test.
  EXPECT_EQ(left, std::vector<fs::path>{program});
}

// The program as a package installs it, below `root`: usr/libexec/celqor/celqor-window, started
// by usr/bin/celqor, with bin a link to usr/bin as on a merged-/usr system.
struct PackagedLayout {
  // The folders have to exist before the streams open, as an ofstream creates a file but not its
  // parent folders.
  explicit PackagedLayout(const fs::path& root)
      : root(root),
        program(root / "usr/libexec/celqor/celqor-window"),
        launcher(root / "usr/bin/celqor") {
    fs::create_directories(program.parent_path());
    fs::create_directories(launcher.parent_path());
    // The link's target is relative and resolves from the folder that holds the link, so bin leads
    // to usr/bin below `root` and not to the system's own.
    fs::create_directory_symlink("usr/bin", root / "bin");
    { std::ofstream(program) << "old program"; }
    { std::ofstream(launcher) << "launcher"; }
    fs::permissions(program, fs::perms(0755));
  }
  fs::path root;
  fs::path program;
  fs::path launcher;
};

// Writes info/<name> of the dpkg database `db`: one path a line, as dpkg lists a package's files.
void write_package_list(const fs::path& db, const std::string& name,
                        const std::vector<std::string>& paths) {
  // Creates the info folder when needed, so a case can call this several times to put several
  // lists into one database.
  fs::create_directories(db / "info");
  std::ofstream out(db / "info" / name);
  for (const auto& path : paths) out << path << "\n";
}

struct PackageCase {
  // Names the test and its root- folder, so it must be unique among the cases and use letters,
  // digits or underscores.
  const char* name;
  // Makes the database `db` for the install in `layout`; may point the updater elsewhere.
  std::function<void(const fs::path& db, const PackagedLayout& layout, UpdaterConfig& config)> make;
  const char* owner;  // the package named in the refusal; nullptr: no package owns the install
};

class PackagedInstallTest : public UpdaterTest,
                            public ::testing::WithParamInterface<PackageCase> {};

// An install that a package owns is refused before any request, as root too (this test may write
// every file); any other goes on to update.
TEST_P(PackagedInstallTest, IsLeftToThePackageManager) {
  // Made while the database does not exist yet, so it passes and yields a release even for the
  // cases that must be refused afterwards.
  const UpdateRelease release = checked();
  const PackagedLayout layout(tool_->dir() / ("root-" + std::string(GetParam().name)));
  config_.install_path = layout.program;
  // The first path, beside the program, does not exist. The second climbs from usr/libexec/celqor
  // two levels to usr and ends at usr/bin/celqor, the layout's launcher.
  config_.launcher_paths = {layout.program.parent_path() / "celqor",
                            layout.program.parent_path() / "../../bin/celqor"};
  // Runs after the paths are set, so a case can overwrite them.
  GetParam().make(config_.package_database, layout, config_);

  auto found = check_for_update(config_);
  auto installed = download_and_install(config_, release, events_);
  if (!GetParam().owner) {
    EXPECT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(installed.ok()) << installed.error();
    // Read through the configured path, because a case may have moved it away from layout.program.
    EXPECT_EQ(MinisignTool::read(config_.install_path), kPayload);
    return;
  }
  const std::string refused = "Celqor was installed by the system's package manager (package " +
                              std::string(GetParam().owner) + "); update it with apt";
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), refused);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), refused);
  EXPECT_EQ(http_.requests("/latest.json"), 1);  // the check made before the database existed
  EXPECT_EQ(http_.requests("/payload"), 0);
  EXPECT_TRUE(events_.messages.empty());
  EXPECT_EQ(MinisignTool::read(layout.program), "old program");
}

// Five cases with an owner, found by the program, the launcher, a linked folder, a linked program
// and a list name with an architecture; then three without one. In the latter the update must go
// through, so a match that is too generous fails here as surely as one that is too strict.
INSTANTIATE_TEST_SUITE_P(
    Databases, PackagedInstallTest,
    ::testing::Values(
        PackageCase{"ListsTheProgram",
                    [](const fs::path& db, const PackagedLayout& l, UpdaterConfig&) {
                      // Folders are listed beside files, as in a real package list; the program's
                      // own line comes last.
                      write_package_list(db, "celqor.list",
                                         {"/.", l.root.string(), l.launcher.string(),
                                          l.program.parent_path().string(), l.program.string()});
                    },
                    "celqor"},
        PackageCase{"ListsTheLauncher",
                    [](const fs::path& db, const PackagedLayout& l, UpdaterConfig&) {
                      // The program itself is not listed. Owning the launcher is enough for the
                      // package to own the install.
                      write_package_list(db, "celqor.list", {l.launcher.string()});
                    },
                    "celqor"},
        PackageCase{"ListsItThroughALinkedFolder",
                    [](const fs::path& db, const PackagedLayout& l, UpdaterConfig&) {
                      // bin is a link to usr/bin, so this line and the configured usr/bin/celqor
                      // are the same file under two spellings; comparing the text would miss it.
                      write_package_list(db, "celqor.list", {(l.root / "bin/celqor").string()});
                    },
                    "celqor"},
        PackageCase{"ProgramStartedThroughALink",
                    [](const fs::path& db, const PackagedLayout& l, UpdaterConfig& config) {
                      // The other way round: the configured path is the link and the list names
                      // the real file.
                      fs::create_symlink(l.program, l.root / "celqor-window");
                      config.install_path = l.root / "celqor-window";
                      // Without launchers the match can come from the program path alone.
                      config.launcher_paths.clear();
                      write_package_list(db, "celqor.list", {l.program.string()});
                    },
                    "celqor"},
        PackageCase{"MultiArchList",
                    [](const fs::path& db, const PackagedLayout& l, UpdaterConfig&) {
                      write_package_list(db, "other.list", {"/usr/share/doc/other"});
                      // The reported package is the part before the colon: celqor:amd64.list gives
                      // celqor. The first list shows that the search goes on past a package that
                      // does not match.
                      write_package_list(db, "celqor:amd64.list", {l.program.string()});
                    },
                    "celqor"},
        PackageCase{"OnlyOtherFilesOfTheSameNames",
                    [](const fs::path& db, const PackagedLayout& l, UpdaterConfig&) {
                      fs::create_directories(l.root / "opt");
                      { std::ofstream(l.root / "opt/celqor-window") << "another program"; }
                      // Near misses: the same file name in another folder, a name that merely ends
                      // in the launcher's, a relative path, and the folder that holds the program.
                      // None is one of the configured files once whole paths are compared.
                      write_package_list(
                          db, "celqor.list",
                          {(l.root / "opt/celqor-window").string(), "/usr/libexec/celqor-window",
                           (l.root / "usr/bin/xcelqor").string(), "celqor-window",
                           l.program.parent_path().string()});
                      // Not a package list: its name does not end in .list.
                      write_package_list(db, "celqor.md5sums", {l.program.string()});
                    },
                    nullptr},
        PackageCase{"NoDatabase", [](const fs::path&, const PackagedLayout&, UpdaterConfig&) {},
                    nullptr},
        // A FIFO in a list's place is passed over, never waited on.
        PackageCase{"ListThatIsAFifo",
                    [](const fs::path& db, const PackagedLayout&, UpdaterConfig&) {
                      // Opening a FIFO for reading normally blocks until a writer appears, and
                      // none does here, so a plain open would hang the test. No other list exists,
                      // so no package owns the install.
                      fs::create_directories(db / "info");
                      ASSERT_EQ(::mkfifo((db / "info/celqor.list").c_str(), 0600), 0);
                    },
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A packaged install that this process may not write meets the package manager's text, not the
// permission error: the package decides first.
TEST_F(UpdaterTest, PackagedInstallIsRefusedWhateverTheRights) {
  const UpdateRelease release = checked();
  const PackagedLayout layout(tool_->dir() / "root-read-only");
  write_package_list(config_.package_database, "celqor.list", {layout.program.string()});
  config_.install_path = layout.program;
  // From here both refusals apply, the package's and the missing permission's; the expected text
  // tells which one is decided first.
  fs::permissions(layout.program.parent_path(), fs::perms(0555));
  struct Writable {
    fs::path dir;
    ~Writable() { fs::permissions(dir, fs::perms(0755)); }  // so the scratch folder can go
  } writable_again{layout.program.parent_path()};
  // Declared after the object above and so destroyed before it: the capabilities are back by the
  // time the folder is made writable again.
  PermissionBitsApply as_a_user;
  ASSERT_TRUE(as_a_user.active()) << "cannot drop the permission override capabilities";
  auto installed = download_and_install(config_, release, events_);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(),
            "Celqor was installed by the system's package manager (package celqor); update it "
            "with apt");
  EXPECT_EQ(http_.requests("/payload"), 0);
}

// Goes through the command table as a real call does: a check, an install with an invented
// descriptor, then one with the descriptor the check answered. All three share one state, which is
// what links the id to the release.
TEST_F(UpdaterTest, ServiceCommandsUseOnlyTheCheckedRelease) {
  CommandTable table;
  UpdatesState state(config_);
  register_updates_commands(table, state);
  TestPlatform platform;
  // The request and the context live for the duration of one handler call. The name must be in the
  // table, since the result of find is dereferenced directly.
  const auto run = [&](std::string_view name, std::string args) {
    const Request request = Request::json(std::move(args));
    CallContext context{name, request, platform};
    return table.find(name)->handler(context);
  };
  auto descriptor = run("updater_check", "{}");
  ASSERT_TRUE(descriptor.ok()) << descriptor.error();
  // The first stored release gets id 1. The address and the signature are missing from the text,
  // so the caller cannot learn them here.
  EXPECT_EQ(
      *descriptor,
      R"({"id":1,"version":"1.0.1","currentVersion":"1.0.0","date":"2026-12-01T09:00:00Z","body":"Fixes"})");

  // A forged descriptor with an address of the caller's choosing is not an update handle.
  auto forged = run(
      "updater_download_and_install",
      R"({"update":{"id":7,"version":"9.9.9","url":"http://example.invalid/x"},"onEvent":{"$channel":1}})");
  // Id 7 was not given out, and the lookup uses nothing but the id. The version and the url in the
  // forged object are not read, so they cannot steer the install.
  ASSERT_FALSE(forged.ok());
  EXPECT_EQ(forged.error(), "No active update available to download.");

  // The answer of the check is pasted in unchanged as the argument, so its format has to be
  // accepted by the install command as it is.
  auto installed = run("updater_download_and_install",
                       R"({"update":)" + *descriptor + R"(,"onEvent":{"$channel":2}})");
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, "null");
  EXPECT_EQ(MinisignTool::read(install_), kPayload);
  ASSERT_FALSE(platform.sinks.empty());
  // The last sink is the one opened for this install, on channel 2; its final message has to be
  // Finished.
  EXPECT_EQ(platform.sinks.back()->messages.back(), R"({"event":"Finished"})");
}

// A host without the updater's settings (the headless harness) has the policy and offline-bundle
// commands but no updater service.
TEST(UpdaterService, CommandsOnlyWithTheUpdatersSettings) {
  // Two tables that differ in one thing, whether the state was built with updater settings.
  CommandTable without;
  UpdatesState no_updater;
  register_updates_commands(without, no_updater);
  CommandTable with;
  UpdatesState updater(builtin_updater_config());
  register_updates_commands(with, updater);
  for (const char* name : {"updater_check", "updater_download_and_install"}) {
    EXPECT_EQ(without.find(name), nullptr) << name;
    EXPECT_NE(with.find(name), nullptr) << name;
  }
  EXPECT_NE(without.find("updates_verify_offline_bundle"), nullptr);
  // Exact count: the settings add the two service commands and change nothing else in the number
  // of commands.
  EXPECT_EQ(with.size(), without.size() + 2);
}

TEST(UpdaterService, BuiltInConfiguration) {
  // Only the update test's program reads this variable; the product asks the system's database.
  ::setenv("CELQOR_UPDATE_TEST_PACKAGE_DATABASE", "/tmp/elsewhere", 1);
  // The variable is set just around this call and removed at once, so other tests in the process
  // do not see it.
  const UpdaterConfig config = builtin_updater_config();
  ::unsetenv("CELQOR_UPDATE_TEST_PACKAGE_DATABASE");
  EXPECT_EQ(config.current_version, "1.0.0");
  EXPECT_EQ(config.pubkey.size(), 152u);
  // The built-in address has to pass the updater's own rule with the built-in loopback setting, or
  // no check could start.
  EXPECT_TRUE(check_update_url(config.endpoint, config.allow_loopback_http).ok());
  EXPECT_FALSE(config.install_path.empty());
  // Still the system's path although the variable named another one, so the branch that reads it
  // is not part of this program.
  EXPECT_EQ(config.package_database, "/var/lib/dpkg");
  // The launcher beside the program, or where the installed tree keeps it (bin beside libexec).
  const fs::path dir = config.install_path.parent_path();
  // Path comparison goes by the text and does not resolve "..", so the expected value has to be
  // spelled just as the build sets it.
  EXPECT_EQ(config.launcher_paths,
            (std::vector<fs::path>{dir / "celqor", dir / "../../bin/celqor"}));
}

struct VersionCase {
  const char* a;
  const char* b;
  int expected;  // -1, 0, 1; 2 = not comparable
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, Orders) {
  const auto order = compare_versions(GetParam().a, GetParam().b);
  // 2 stands for a pair without an order, where an empty optional is expected. This is different
  // from 0, which means equal precedence.
  if (GetParam().expected == 2) {
    EXPECT_FALSE(order);
    return;
  }
  ASSERT_TRUE(order);
  // A strong_ordering compares with a literal 0 but is not a number, so it is mapped to -1, 0 or 1
  // for the comparison and for a readable failure message.
  const int got = *order < 0 ? -1 : (*order > 0 ? 1 : 0);
  EXPECT_EQ(got, GetParam().expected) << GetParam().a << " vs " << GetParam().b;
}

// rc.2 comes before rc.10 because numeric parts compare as numbers, and alpha comes after 1
// because a numeric part ranks below a textual one. Build metadata does not count, so
// 1.0.0+build.5 equals 1.0.0. A missing part, a letter in a number and a leading zero make a
// version incomparable.
INSTANTIATE_TEST_SUITE_P(
    Semver, VersionTest,
    ::testing::Values(VersionCase{"1.0.1", "1.0.0", 1}, VersionCase{"1.0.0", "1.0.0", 0},
                      VersionCase{"1.10.0", "1.9.0", 1},  // numeric, not text, order
                      VersionCase{"v2.0.0", "1.99.99", 1}, VersionCase{"1.0.0-rc.1", "1.0.0", -1},
                      VersionCase{"1.0.0-rc.2", "1.0.0-rc.10", -1},
                      VersionCase{"1.0.0-alpha", "1.0.0-1", 1},
                      VersionCase{"1.0.0+build.5", "1.0.0", 0}, VersionCase{"1.0", "1.0.0", 2},
                      VersionCase{"1.0.x", "1.0.0", 2}, VersionCase{"01.0.0", "1.0.0", 2}));

struct UrlCase {
  const char* name;
  const char* url;
  bool loopback_allowed;
  bool ok;
};

class UrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTest, Decides) {
  EXPECT_EQ(check_update_url(GetParam().url, GetParam().loopback_allowed).ok(), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlTest,
    ::testing::Values(UrlCase{"Https", "https://releases.example/latest.json", false, true},
                      UrlCase{"HttpLoopbackInReleaseBuild", "http://127.0.0.1:80/x", false, false},
                      UrlCase{"HttpLoopbackInTestBuild", "http://127.0.0.1:80/x", true, true},
                      UrlCase{"HttpLoopbackRange", "http://127.8.9.1/x", true, true},
                      UrlCase{"HttpIpv6Loopback", "http://[::1]:8080/x", true, true},
                      UrlCase{"HttpLocalhost", "http://localhost/x", true, true},
                      UrlCase{"HttpOtherHost", "http://10.0.0.1/x", true, false},
                      UrlCase{"HostLookingLikeLoopback", "http://127.0.0.1.example/x", true, false},
                      UrlCase{"FileScheme", "file:///etc/passwd", true, false},
                      UrlCase{"NotAUrl", "latest.json", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateManifest, Errors) {
  EXPECT_EQ(parse_update_manifest(R"({"version":"1.0.1","platforms":{}})", "linux-x").error(),
            "The update manifest offers no download for platform linux-x");
  // The platform is missing here as well, but the version is reported, so the version is checked
  // first.
  EXPECT_EQ(parse_update_manifest(R"({"version":"next","platforms":{}})", "linux-x").error(),
            "Invalid update manifest: \"next\" is not a version");
  EXPECT_EQ(parse_update_manifest(
                R"({"version":"1.0.1","platforms":{"linux-x":{"url":"https://a"}}})", "linux-x")
                .error(),
            "Invalid update manifest: platform linux-x needs \"url\" and \"signature\" strings");
  // The v is dropped from v1.2.3. A null "notes" and an absent "pub_date" both leave the field
  // empty, without an error.
  auto minimal = parse_update_manifest(
      R"({"version":"v1.2.3","notes":null,"platforms":{"linux-x":{"url":"https://a","signature":"c2ln"}}})",
      "linux-x");
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(minimal->version, "1.2.3");
  EXPECT_FALSE(minimal->body);
  EXPECT_FALSE(minimal->date);
}

}  // namespace
}  // namespace celqor
