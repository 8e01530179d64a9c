/*
 * Finds, checks, downloads and installs a newer release of the running program. check_for_update
 * fetches a JSON manifest and returns its release for one platform if the version is above the
 * running one; download_and_install takes such a release, fetches the payload into memory,
 * verifies its minisign signature and then replaces the program file. Both first refuse a program
 * that the package database lists, and both download through http_get, which bounds the size and
 * checks every address. The calls block until the work is done. Failures come back as Status or
 * Result values, and the state kept between calls is one counter for temporary file names.
 */
#include "updates/updater.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <simdjson.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "base/g_ref.h"
#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "updates/minisign.h"

namespace celqor {
namespace {

namespace dom = simdjson::dom;

// Redirects followed, not requests sent: http_get makes at most six requests, hops 0 to 5, and
// fails if the sixth answer is a redirect too.
constexpr int kMaxRedirects = 5;

// The message of an error out-parameter; "unknown error" when none was set.
std::string error_text(const GRef<GError>& error) {
  return error ? error->message : "unknown error";
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr v4{};
  const std::string text(host);
  // ntohl puts the first octet in the top byte, so the shift by 24 leaves just that octet on any
  // byte order.
  return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// One dot-separated numeric identifier without leading zeros.
std::optional<uint64_t> numeric_identifier(std::string_view text) {
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the sum below
  // can't overflow. A lone "0" passes, but "01" doesn't.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. Callers
// rely on this to reject missing identifiers. The parts are views into `text`, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The identifiers in `pre` are views into the text given to parse_version, so a Version must not
// outlive that text.
struct Version {
  uint64_t core[3] = {0, 0, 0};
  std::vector<std::string_view> pre;  // empty: a release
};

// Splits "v1.2.3-rc.1+b7" into core {1, 2, 3} and pre {"rc", "1"}. Exactly three core numbers are
// required, so "1.2" gives nullopt.
std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Cut before the dash is searched for, since build metadata may hold a dash itself: "1.2.3+a-b"
  // is a release, not a pre-release.
  text = text.substr(0, text.find('+'));  // build metadata has no precedence
  Version version;
  // The first dash starts the pre-release part and later ones belong to its identifiers:
  // "1.0.0-rc-1.2" has "rc-1" and "2".
  const size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre = split(text.substr(dash + 1), '.');
    for (std::string_view id : version.pre) {
      // Also catches a trailing dash: "1.0.0-" splits into one empty identifier.
      if (id.empty()) return std::nullopt;
      for (char c : id) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return std::nullopt;
      }
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    const auto n = numeric_identifier(core[i]);
    if (!n) return std::nullopt;
    version.core[i] = *n;
  }
  return version;
}

// Orders two pre-release identifiers: numbers by value, so 2 comes before 10, and other text by
// character code, so "alpha" comes before "beta".
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const auto na = numeric_identifier(a);
  const auto nb = numeric_identifier(b);
  if (na && nb) return *na <=> *nb;
  if (na) return std::strong_ordering::less;  // numeric identifiers sort before alphanumeric ones
  if (nb) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// Posts one JSON object, for example {"event":"Progress","data":{"chunkLength":4096}}. `data`
// writes the members of the inner object; when it is empty, as for "Finished", the "data" key is
// left out.
void post_event(ProgressSink& events, std::string_view name,
                const std::function<void(JsonWriter&)>& data) {
  JsonWriter out;
  out.begin_object().key("event").string(name);
  if (data) {
    out.key("data").begin_object();
    data(out);
    out.end_object();
  }
  out.end_object();
  events.post(std::move(out).take());
}

// GET over libsoup with redirects followed by hand, so that every hop passes check_update_url.
// `on_start` receives the content length when the server declares one; `on_chunk` each piece.
Status http_get(std::string url, bool allow_loopback_http, uint64_t limit,
                const std::function<void(std::optional<uint64_t>)>& on_start,
                const std::function<void(std::span<const uint8_t>)>& on_chunk) {
  // The timeouts are in seconds and apply to a stalled or idle connection, not to the whole
  // transfer, so a slow but steady download may take longer.
  const GRef<SoupSession> session(soup_session_new_with_options(
      "timeout", 30u, "idle-timeout", 30u, "user-agent", "Celqor-updater", nullptr));
  // A redirect replaces `url` and starts the next hop; every other outcome returns from inside the
  // loop.
  for (int hop = 0;; ++hop) {
    if (auto allowed = check_update_url(url, allow_loopback_http); !allowed) return allowed;
    const GRef<SoupMessage> message(soup_message_new("GET", url.c_str()));
    if (!message) return make_error("Invalid update address: " + url);
    // Without this flag libsoup would follow redirects itself, and their targets would not reach
    // check_update_url.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    GRef<GError> error;
    const GRef<GInputStream> stream(
        soup_session_send(session.get(), message.get(), nullptr, error.out()));
    if (!stream) return make_error("Update download failed: " + error_text(error));
    const unsigned status = soup_message_get_status(message.get());
    SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
    if (SOUP_STATUS_IS_REDIRECTION(status)) {
      const char* location = soup_message_headers_get_one(headers, "Location");
      // `hop` counts the redirects already followed. A 3xx answer without a Location header, such
      // as 304, ends here too.
      if (!location || hop >= kMaxRedirects) {
        return make_error("Update download failed: too many or broken redirects from " + url);
      }
      GRef<GError> resolve_error;
      const GRef<gchar> next(
          g_uri_resolve_relative(url.c_str(), location, G_URI_FLAGS_NONE, resolve_error.out()));
      if (!next) return make_error("Update download failed: " + error_text(resolve_error));
      url = next.get();
      continue;
    }
    if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
      return make_error("Update download failed: HTTP status " + std::to_string(status) + " from " +
                        url);
    }
    std::optional<uint64_t> length;
    // A chunked answer declares no length, and on_start then receives nullopt.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      length = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
      // Tested before on_start, so a callback may reserve memory for the declared length and stay
      // within `limit`.
      if (*length > limit) {
        return make_error("Update download failed: " + url + " is larger than " +
                          std::to_string(limit) + " bytes");
      }
    }
    // Reached once per successful response, after redirects and error statuses are dealt with, so
    // the callbacks see nothing of those bodies.
    on_start(length);
    uint64_t total = 0;
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
      GRef<GError> read_error;
      const gssize got = g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr,
                                             read_error.out());
      if (got < 0) return make_error("Update download failed: " + error_text(read_error));
      if (got == 0) break;
      // Counts the bytes actually read, which keeps the limit in force when no length was
      // declared. The chunk that crosses the limit is not passed on, but earlier chunks already
      // were, so a caller must discard its data on failure.
      total += static_cast<uint64_t>(got);
      if (total > limit) {
        return make_error("Update download failed: " + url + " is larger than " +
                          std::to_string(limit) + " bytes");
      }
      // The span points into a buffer that the next read overwrites; on_chunk must copy what it
      // wants to keep.
      on_chunk(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
    }
    g_input_stream_close(stream.get(), nullptr, nullptr);
    return {};
  }
}

// Takes the error number by value, so that building the message can't change it through errno.
// Used by both the early check and the real replacement, which gives them the same text.
Status cannot_install(const std::filesystem::path& target, int error) {
  return make_error("Cannot install the update: " + target.string() + " is not writable (" +
                    os_error_text(error) + ")");
}

// Whether this process may replace the program file `target`: a regular file that it, and its
// directory (where the new file is made and renamed over it), may write. The check uses the
// effective user, as the file operations do; an installed program (root's directory) fails it with
// the operating system's own text for EACCES, a read-only file system with EROFS.
Status check_install_target(const std::filesystem::path& target) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes the type test below.
  if (::stat(target.c_str(), &info) != 0) return cannot_install(target, errno);
  if (!S_ISREG(info.st_mode)) {
    return make_error("Cannot install the update: " + target.string() + " is not a regular file");
  }
  const std::filesystem::path parent = target.parent_path();
  // A bare file name has an empty parent path, which stands for the current directory.
  const char* dir = parent.empty() ? "." : parent.c_str();
  // Making and renaming entries in a directory needs both write and search permission on it. The
  // || stops at the first failure, so errno below belongs to the call that failed.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 ||
      ::faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0) {
    return cannot_install(target, errno);
  }
  return {};
}

// A package's list of files is some megabytes at most; a larger one is not read.
constexpr size_t kMaxPackageListBytes = size_t{64} << 20;

// The text of the regular file `file`; nullopt for anything else, which is never waited on.
std::optional<std::string> read_package_list(const std::filesystem::path& file) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The type is then tested on
  // the open descriptor, so it describes the very file that is read.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto text = read_to_end(fd.get(), kMaxPackageListBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// A file looked for in the package lists: its resolved path and that path's file name.
struct SoughtFile {
  std::string path;
  std::string name;
};

// Whether `line` of a package list names `file`. Only lines that end in its file name are
// resolved, so a list costs one pass over its text.
bool names_file(std::string_view line, const SoughtFile& file) {
  const std::string_view name = file.name;
  // The line must be longer than the name, which keeps the index of the character before it in
  // range. For the name "app", "/usr/bin/app" goes on and "/usr/bin/myapp" stops here.
  if (line.size() <= name.size() || line.substr(line.size() - name.size()) != name ||
      line[line.size() - name.size() - 1] != '/') {
    return false;
  }
  if (line == file.path) return true;
  std::error_code error;
  // The list may name the file through a linked directory: where /bin links to /usr/bin,
  // "/bin/app" resolves to "/usr/bin/app". A listed path that doesn't exist sets `error` and
  // doesn't match.
  const std::filesystem::path listed =
      std::filesystem::canonical(std::filesystem::path(line), error);
  return !error && listed == file.path;
}

// Line breaks, spaces and tabs are skipped. `what` names the input in the error message.
Result<std::string> decode_base64_text(std::string_view text, std::string_view what) {
  // Decoded data is never longer than its base64 text, so this size suffices; it is cut to the
  // real length at the end.
  std::string out(text.size(), '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n \t", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return make_error(std::string(what) + " is not valid base64");
  }
  out.resize(length);
  return out;
}

}  // namespace

// Reads "version", the optional "notes" and "pub_date", and the "url" and "signature" under
// "platforms" for `target`. The strings are copied into the release because simdjson's views die
// with the parser.
Result<UpdateRelease> parse_update_manifest(std::string_view json, std::string_view target) {
  dom::parser parser;
  dom::element root;
  if (auto error = parser.parse(simdjson::padded_string(json)).get(root)) {
    return make_error(std::string("Invalid update manifest: ") + simdjson::error_message(error));
  }
  UpdateRelease release;
  std::string_view text;
  // get returns an error code, so a true condition means failure: a missing key, a wrong type, or
  // a root that isn't an object.
  if (root["version"].get(text)) {
    return make_error("Invalid update manifest: \"version\" must be a string");
  }
  release.version = std::string(text);
  if (!release.version.empty() && (release.version[0] == 'v' || release.version[0] == 'V')) {
    release.version.erase(0, 1);
  }
  if (!parse_version(release.version)) {
    return make_error("Invalid update manifest: \"" + release.version + "\" is not a version");
  }
  for (auto [key, slot] :
       {std::pair{"notes", &release.body}, std::pair{"pub_date", &release.date}}) {
    dom::element value;
    // A missing or null value leaves the field as it was; a value of another type, such as a
    // number, is an error.
    if (root[key].get(value) || value.is_null()) continue;
    if (value.get(text)) {
      return make_error(std::string("Invalid update manifest: \"") + key + "\" must be a string");
    }
    *slot = std::string(text);
  }
  dom::element platform;
  // simdjson passes an error along the chain, so a missing "platforms" and a missing target both
  // end here.
  if (root["platforms"][target].get(platform)) {
    return make_error("The update manifest offers no download for platform " + std::string(target));
  }
  std::string_view url;
  std::string_view signature;
  if (platform["url"].get(url) || platform["signature"].get(signature)) {
    return make_error("Invalid update manifest: platform " + std::string(target) +
                      " needs \"url\" and \"signature\" strings");
  }
  release.url = std::string(url);
  release.signature = std::string(signature);
  return release;
}

// Gives nullopt if either text is not a version. Core numbers decide first, by value, so 1.10.0 is
// above 1.9.0; pre-release identifiers count when the cores are equal.
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b) {
  const auto va = parse_version(a);
  const auto vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    if (va->core[i] != vb->core[i]) return va->core[i] <=> vb->core[i];
  }
  // A pre-release sorts before its release.
  if (va->pre.empty() && vb->pre.empty()) return std::strong_ordering::equal;
  if (va->pre.empty()) return std::strong_ordering::greater;
  if (vb->pre.empty()) return std::strong_ordering::less;
  for (size_t i = 0; i < va->pre.size() && i < vb->pre.size(); ++i) {
    const auto order = compare_identifiers(va->pre[i], vb->pre[i]);
    if (order != 0) return order;
  }
  // With all shared identifiers equal, the longer list is greater: 1.0.0-rc sorts before
  // 1.0.0-rc.1.
  return va->pre.size() <=> vb->pre.size();
}

// HTTPS passes for any host; plain HTTP passes just for a loopback host and when the caller allows
// it. http_get calls this before each request.
Status check_update_url(std::string_view url, bool allow_loopback_http) {
  GRef<GError> error;
  const GRef<GUri> uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, error.out()));
  if (!uri) {
    return make_error("Invalid update address " + std::string(url) + ": " + error_text(error));
  }
  const std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host)
    return make_error("Invalid update address " + std::string(url) + ": no host");
  if (g_ascii_strcasecmp(scheme.c_str(), "https") == 0) return {};
  if (allow_loopback_http && g_ascii_strcasecmp(scheme.c_str(), "http") == 0 &&
      is_loopback_host(host)) {
    return {};
  }
  return make_error("Refusing update address " + std::string(url) + ": only HTTPS is allowed");
}

// Chosen at compile time, so a 32-bit x86 build reports linux-i686 even on a 64-bit machine.
std::string current_update_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

// Searches the ".list" files under `database`/info for any of `files` and returns the package of
// the first match. A missing or unreadable directory gives nullopt, the same as no match.
std::optional<std::string> owning_package(const std::filesystem::path& database,
                                          std::span<const std::filesystem::path> files) {
  std::vector<SoughtFile> sought;
  for (const auto& file : files) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    // A path that can't be resolved, for example one that doesn't exist, is left out of the
    // search.
    if (!error) sought.push_back({resolved.string(), resolved.filename().string()});
  }
  if (sought.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::directory_iterator it(database / "info", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path list = it->path();
    if (list.extension() != ".list") continue;
    const auto text = read_package_list(list);
    if (!text) continue;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      // The last line may lack a newline; the rest is then emptied, which ends the loop.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      for (const SoughtFile& file : sought) {
        if (!names_file(line, file)) continue;
        // "app:amd64.list" has the stem "app:amd64", which is cut to "app".
        const std::string package = list.stem().string();
        return package.substr(0, package.find(':'));  // without the ":<arch>" of a multi-arch list
      }
    }
  }
  return std::nullopt;
}

// The launchers count as well as the program file: one packaged path among them is enough to
// refuse.
Status check_not_packaged(const UpdaterConfig& config) {
  std::vector<std::filesystem::path> files{config.install_path};
  files.insert(files.end(), config.launcher_paths.begin(), config.launcher_paths.end());
  if (auto package = owning_package(config.package_database, files)) {
    return make_error("Celqor was installed by the system's package manager (package " + *package +
                      "); update it with apt");
  }
  return {};
}

// An empty optional means success with nothing newer: an equal or older release is not offered.
Result<std::optional<UpdateRelease>> check_for_update(const UpdaterConfig& config) {
  if (auto own = check_not_packaged(config); !own) return std::move(own).take_error();
  std::string manifest;
  auto fetched = http_get(
      config.endpoint, config.allow_loopback_http, config.max_manifest_bytes,
      [](std::optional<uint64_t>) {},
      [&](std::span<const uint8_t> chunk) { manifest.append(chunk.begin(), chunk.end()); });
  if (!fetched) return std::move(fetched).take_error();
  auto release = parse_update_manifest(manifest, config.target);
  if (!release) return std::move(release).take_error();
  const auto order = compare_versions(release->version, config.current_version);
  // parse_update_manifest has already accepted the release's version, so a failed comparison must
  // come from the running one.
  if (!order) {
    return make_error("The running version " + config.current_version + " is not a version");
  }
  if (*order != std::strong_ordering::greater) return std::optional<UpdateRelease>();
  return std::optional<UpdateRelease>(std::move(*release));
}

Status download_and_install(const UpdaterConfig& config, const UpdateRelease& release,
                            ProgressSink& events) {
  // The package manager's files are never replaced, whatever this process may write.
  if (auto own = check_not_packaged(config); !own) return own;
  // The release comes from the caller, so its version is compared again here; an equal or older
  // one is refused.
  const auto order = compare_versions(release.version, config.current_version);
  if (!order || *order != std::strong_ordering::greater) {
    return make_error("Refusing to install version " + release.version +
                      ": it is not newer than the running version " + config.current_version);
  }
  // Key and signature are checked before anything is downloaded.
  auto key_text = decode_base64_text(config.pubkey, "The updater public key");
  if (!key_text) return make_error("Invalid updater public key format: " + key_text.error());
  auto key = parse_minisign_key(*key_text);
  if (!key) return make_error("Invalid updater public key format: " + key.error());
  auto signature_text = decode_base64_text(release.signature, "The update signature");
  if (!signature_text) {
    return make_error("Invalid minisign signature format: " + signature_text.error());
  }
  auto signature = parse_minisign_signature(*signature_text);
  if (!signature) return make_error("Invalid minisign signature format: " + signature.error());
  // An install that cannot succeed (a program installed where only root writes) fails before the
  // download, with the same text as at the install step.
  if (auto replaceable = check_install_target(config.install_path); !replaceable) {
    return replaceable;
  }

  std::vector<uint8_t> payload;
  auto fetched = http_get(
      release.url, config.allow_loopback_http, config.max_payload_bytes,
      [&](std::optional<uint64_t> length) {
        // http_get has already held this length against max_payload_bytes.
        if (length) payload.reserve(static_cast<size_t>(*length));
        post_event(events, "Started", [&](JsonWriter& out) {
          out.key("contentLength");
          length ? out.uint(*length) : out.null();
        });
      },
      [&](std::span<const uint8_t> chunk) {
        payload.insert(payload.end(), chunk.begin(), chunk.end());
        post_event(events, "Progress",
                   [&](JsonWriter& out) { out.key("chunkLength").uint(chunk.size()); });
      });
  if (!fetched) return fetched;
  // Marks the end of the download, not of the install: verification and replacement follow and may
  // still fail.
  post_event(events, "Finished", nullptr);

  // Must stay ahead of the replacement. The payload is still in memory only, so a failed check
  // leaves the disk untouched, and the bytes verified are the bytes written.
  if (auto verified = minisign_verify(*key, *signature, payload); !verified) {
    return make_error("Minisign signature verification failed: " + verified.error());
  }
  return replace_file_atomically(config.install_path, payload);
}

Status replace_file_atomically(const std::filesystem::path& target,
                               std::span<const uint8_t> bytes) {
  if (auto replaceable = check_install_target(target); !replaceable) return replaceable;
  struct stat info {};
  // Read for the permission bits, which are handed on to replace_file below.
  if (::stat(target.c_str(), &info) != 0) return cannot_install(target, errno);

  // Together with the process id this gives different names to calls running at once, in one
  // process or in several.
  static std::atomic<uint64_t> counter{0};
  std::filesystem::path temp = target;
  // += appends to the file name without a separator, so the temporary file sits beside the target:
  // "/opt/app" gives "/opt/app.update-4242-0". A rename within one directory stays on one file
  // system.
  temp += ".update-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
  const auto failed = replace_file(target, temp, content, 0600, info.st_mode & 07777);
  if (!failed) return {};
  // Creation can fail even after the check above passed, so this stage reports the same "not
  // writable" text; later stages get the general message.
  if (failed->stage == ReplaceFailure::Stage::kCreate) return cannot_install(target, failed->error);
  return make_error("Cannot install the update at " + target.string() + ": " +
                    os_error_text(failed->error));
}

}  // namespace celqor
