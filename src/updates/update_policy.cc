/*
 * Converts the update policy between JSON text, its file and UpdatePolicy, and combines it with
 * values from the environment. Reading goes from load_policy_file through parse_update_policy,
 * whose error text is dropped there in favour of the default policy; resolve_policy then lays the
 * overrides on top. Storing goes the other way: set_policy first puts the file's own values back
 * where the environment supplied them, and save_policy checks the size and replaces the file. The
 * one piece of state kept between calls is the counter that names temporary files.
 */
#include "updates/update_policy.h"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "base/utf8.h"

namespace celqor {
namespace {

namespace dom = simdjson::dom;

// The match is exact and case-sensitive. "AUTO" in a policy file is therefore refused, while the
// environment value is lower-cased before it gets here.
std::optional<UpdateMode> mode_from_name(std::string_view name) {
  if (name == "manual") return UpdateMode::kManual;
  if (name == "auto") return UpdateMode::kAuto;
  if (name == "off") return UpdateMode::kOff;
  return std::nullopt;
}

std::string_view mode_name(UpdateMode mode) {
  switch (mode) {
    case UpdateMode::kManual:
      return "manual";
    case UpdateMode::kAuto:
      return "auto";
    case UpdateMode::kOff:
      return "off";
  }
  // Reached when the enum holds a value outside its three enumerators; it answers the default
  // mode's name.
  return "manual";
}

bool is_unicode_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Decodes the code point of a well-formed UTF-8 sequence.
uint32_t code_point(std::string_view seq) {
  // The step through uint8_t matters where char is signed: 0xC3 would otherwise widen to
  // 0xFFFFFFC3 and spoil the masks.
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(seq[i])); };
  switch (seq.size()) {
    case 1:
      return b(0);
    case 2:
      // For C2 A0 this is (0x02 << 6) | 0x20 = 0xA0, the no-break space.
      return ((b(0) & 0x1f) << 6) | (b(1) & 0x3f);
    case 3:
      return ((b(0) & 0x0f) << 12) | ((b(1) & 0x3f) << 6) | (b(2) & 0x3f);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3f) << 12) | ((b(2) & 0x3f) << 6) | (b(3) & 0x3f);
  }
}

// Expects the lead byte of a well-formed sequence. Any other byte from 0x80 up that matches
// neither mask, a continuation byte included, counts as 4.
size_t sequence_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  return 4;
}

// Strips Unicode white space from both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view text) {
  while (!text.empty()) {
    const size_t n = sequence_length(static_cast<uint8_t>(text.front()));
    // The length is tested first, so code_point is not given a sequence cut off by the end of the
    // text.
    if (n > text.size() || !is_unicode_white_space(code_point(text.substr(0, n)))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Walks back over continuation bytes (10xxxxxx) to the start of the last character. For "Auto"
    // followed by E3 80 80, start goes 6, 5, 4, the code point is 0x3000 and three bytes come off.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xc0) == 0x80) --start;
    if (!is_unicode_white_space(code_point(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// simdjson's get returns an error code that is zero on success, so `!value.get(...)` means the
// value had the wanted type. A string is settled in the first branch, with the unknown name quoted
// in the error; other types go on to the object form.
Result<UpdateMode> read_mode(dom::element value) {
  std::string_view name;
  if (!value.get(name)) {
    if (auto mode = mode_from_name(name)) return *mode;
    return make_error("unknown variant `" + std::string(name) +
                      "`, expected one of `manual`, `auto`, `off`");
  }
  dom::object object;
  // Exactly one member is required, which also makes it valid to dereference begin() below.
  // {"off":null} gives kOff, and {"off":1} falls through to the error.
  if (!value.get(object) && object.size() == 1) {
    auto field = *object.begin();
    auto mode = mode_from_name(field.key);
    if (mode && field.value.is_null()) return *mode;
  }
  return make_error("invalid value for `mode`, expected \"manual\", \"auto\" or \"off\"");
}

Result<std::string> read_channel(dom::element value) {
  std::string_view text;
  if (value.get(text)) return make_error("invalid type for `channel`, expected a string");
  // The view points into the parser's memory, which goes away when parse_update_policy returns, so
  // the text is copied.
  return std::string(text);
}

Result<std::optional<std::string>> read_endpoint(dom::element value) {
  // An empty optional inside a successful Result: null means "no endpoint", which the caller must
  // be able to tell from a failure.
  if (value.is_null()) return std::optional<std::string>();
  std::string_view text;
  if (value.get(text)) {
    return make_error("invalid type for `custom_endpoint`, expected a string or null");
  }
  return std::optional<std::string>(std::string(text));
}

Result<std::optional<uint64_t>> read_epoch(dom::element value) {
  if (value.is_null()) return std::optional<uint64_t>();
  // simdjson types an integer as INT64 when it fits and as UINT64 above that, so both are
  // accepted. For -1 the type passes but the conversion to uint64_t fails; 1.5 and 1e3 are doubles
  // and go straight to the error.
  if (value.type() == dom::element_type::UINT64 || value.type() == dom::element_type::INT64) {
    uint64_t number = 0;
    if (!value.get(number)) return std::optional<uint64_t>(number);
  }
  return make_error(
      "invalid value for `last_check_epoch`, expected null or an integer from 0 to 2^64-1");
}

}  // namespace

Result<UpdatePolicy> parse_update_policy(std::string_view json) {
  // Elements and string views refer to memory owned by the parser, so it has to outlive root and
  // each value read from it.
  dom::parser parser;
  dom::element root;
  // simdjson may read a little past the end of its input, hence the padded copy. The temporary can
  // go after the parse, because the DOM keeps its own strings.
  if (auto error = parser.parse(simdjson::padded_string(json)).get(root)) {
    return make_error(simdjson::error_message(error));
  }
  UpdatePolicy policy;
  dom::array array;
  if (!root.get(array)) {
    // With the length fixed at four, the iterator can be advanced three times below without
    // comparing it to end().
    if (array.size() != 4) return make_error("invalid length, expected an array of 4 elements");
    auto it = array.begin();
    auto mode = read_mode(*it);
    if (!mode) return std::move(mode).take_error();
    auto channel = read_channel(*++it);
    if (!channel) return std::move(channel).take_error();
    auto endpoint = read_endpoint(*++it);
    if (!endpoint) return std::move(endpoint).take_error();
    auto epoch = read_epoch(*++it);
    if (!epoch) return std::move(epoch).take_error();
    return UpdatePolicy{*mode, std::move(*channel), std::move(*endpoint), *epoch};
  }
  dom::object object;
  if (root.get(object)) return make_error("invalid type, expected an update policy object");

  // Tracks which known keys have appeared. The values cannot show it, since policy already starts
  // with the defaults "manual" and "stable".
  bool seen[4] = {false, false, false, false};
  static constexpr std::string_view kKeys[4] = {"mode", "channel", "custom_endpoint",
                                                "last_check_epoch"};
  for (auto field : object) {
    int index = -1;
    for (int i = 0; i < 4; ++i) {
      if (field.key == kKeys[i]) index = i;
    }
    if (index < 0) continue;  // unknown keys are ignored, whatever their value
    // Tested before the value is read, so a repeated key fails even when both values agree.
    if (seen[index]) return make_error("duplicate field `" + std::string(kKeys[index]) + "`");
    seen[index] = true;
    switch (index) {
      case 0: {
        auto mode = read_mode(field.value);
        if (!mode) return std::move(mode).take_error();
        policy.mode = *mode;
        break;
      }
      case 1: {
        auto channel = read_channel(field.value);
        if (!channel) return std::move(channel).take_error();
        policy.channel = std::move(*channel);
        break;
      }
      case 2: {
        auto endpoint = read_endpoint(field.value);
        if (!endpoint) return std::move(endpoint).take_error();
        policy.custom_endpoint = std::move(*endpoint);
        break;
      }
      default: {
        auto epoch = read_epoch(field.value);
        if (!epoch) return std::move(epoch).take_error();
        policy.last_check_epoch = *epoch;
        break;
      }
    }
  }
  // Checked after the whole object, because keys may come in any order. The other two fields may
  // be absent and then stay empty.
  if (!seen[0]) return make_error("missing field `mode`");
  if (!seen[1]) return make_error("missing field `channel`");
  return policy;
}

std::string update_policy_json(const UpdatePolicy& policy) {
  JsonWriter out;
  out.begin_object();
  out.key("mode").string(mode_name(policy.mode));
  out.key("channel").string(policy.channel);
  out.key("custom_endpoint");
  policy.custom_endpoint ? out.string(*policy.custom_endpoint) : out.null();
  out.key("last_check_epoch");
  policy.last_check_epoch ? out.uint(*policy.last_check_epoch) : out.null();
  out.end_object();
  return std::move(out).take();
}

// Built by hand to get the indented layout. Strings pass through json_quote, so the length of the
// result includes the escapes, which save_policy relies on for its size check.
std::string policy_file_text(const UpdatePolicy& policy) {
  std::string text = "{\n  \"mode\": ";
  text += json_quote(mode_name(policy.mode));
  text += ",\n  \"channel\": ";
  text += json_quote(policy.channel);
  text += ",\n  \"custom_endpoint\": ";
  text += policy.custom_endpoint ? json_quote(*policy.custom_endpoint) : "null";
  text += ",\n  \"last_check_epoch\": ";
  text += policy.last_check_epoch ? std::to_string(*policy.last_check_epoch) : "null";
  text += "\n}";
  return text;
}

// A value that fails its rule leaves its override empty, just as if the variable were unset. UTF-8
// validity is tested before trimming, because trim_unicode decodes without checking.
PolicyOverrides overrides_from_values(const char* updates_mode, const char* update_endpoint) {
  PolicyOverrides overrides;
  if (updates_mode && is_valid_utf8(updates_mode)) {
    // Full Unicode lower-casing maps no non-ASCII character onto the ASCII letters of the three
    // mode names, so ASCII lower-casing decides the match identically.
    std::string lowered(updates_mode);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    overrides.mode = mode_from_name(trim_unicode(lowered));
  }
  if (update_endpoint && is_valid_utf8(update_endpoint)) {
    const std::string_view trimmed = trim_unicode(update_endpoint);
    // A value of blanks alone must not override, or it would replace the file's endpoint with an
    // empty one.
    if (!trimmed.empty()) overrides.custom_endpoint = std::string(trimmed);
  }
  return overrides;
}

PolicyOverrides read_policy_overrides() {
  // The result holds copies, not the getenv pointers, which a later setenv may invalidate.
  return overrides_from_values(std::getenv("ORVIK_UPDATES"), std::getenv("ORVIK_UPDATE_ENDPOINT"));
}

std::filesystem::path policy_file_path(const std::optional<std::filesystem::path>& config_dir) {
  return config_dir.value_or(std::filesystem::path(".")) / kPolicyFileName;
}

UpdatePolicy load_policy_file(const std::filesystem::path& file) {
  // Non-blocking, and only a regular file of bounded size: a FIFO, a device (a link to /dev/zero)
  // or a directory in the file's place reads as no file, never blocks or reads without end.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Symbolic links are followed by the open, so a link to a regular policy file works, while a
  // dangling one ends here.
  if (fd.get() < 0) return UpdatePolicy{};
  struct stat info {};
  // The type and size come from the open descriptor, not the path, so they describe the very file
  // that is read next, even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !fits_policy_file(static_cast<uint64_t>(info.st_size))) {
    return UpdatePolicy{};
  }
  // Also refused when the file grew past the limit while it was read.
  auto text = read_to_end(fd.get(), static_cast<size_t>(kMaxPolicyFileBytes));
  if (!text) return UpdatePolicy{};
  auto parsed = parse_update_policy(*text);
  return parsed ? std::move(*parsed) : UpdatePolicy{};
}

UpdatePolicy resolve_policy(const std::filesystem::path& file, const PolicyOverrides& overrides) {
  UpdatePolicy policy = load_policy_file(file);
  if (overrides.mode) policy.mode = *overrides.mode;
  if (overrides.custom_endpoint) policy.custom_endpoint = overrides.custom_endpoint;
  return policy;
}

Status save_policy(const std::filesystem::path& file, const UpdatePolicy& policy) {
  // Measured as written: JSON escapes can make the file several times longer than the fields.
  const std::string text = policy_file_text(policy);
  // Refused before any directory or file is created, so a policy that is too large leaves the disk
  // as it was.
  if (!fits_policy_file(text.size())) {
    return make_error("Cannot store the update policy: its file would be " +
                      std::to_string(text.size()) + " bytes, more than the " +
                      std::to_string(kMaxPolicyFileBytes) + " bytes a policy file may hold");
  }
  const std::filesystem::path parent = file.parent_path();
  if (!parent.empty()) {
    std::error_code ignored;  // a failure shows up as the write's own error below
    std::filesystem::create_directories(parent, ignored);
  }
  // Together with the process id this gives concurrent saves, in one process or several, different
  // temporary names, such as update_policy.json.4711.0.tmp.
  static std::atomic<uint64_t> counter{0};
  // Derived from the target path, so the temporary file lies in the same directory and the rename
  // stays within one file system.
  std::filesystem::path temp = file;
  // Appended piece by piece: GCC 12 at -O3 misreads `"." + std::to_string(...)` as an overlapping
  // copy (-Wrestrict).
  temp += ".";
  temp += std::to_string(::getpid());
  temp += ".";
  temp += std::to_string(counter++);
  temp += ".tmp";

  if (auto failed = replace_file(file, temp, text, 0666)) {
    return make_error(os_error_text(failed->error));
  }
  return {};
}

Result<UpdatePolicy> set_policy(const std::filesystem::path& file, const UpdatePolicy& policy,
                                const PolicyOverrides& overrides) {
  UpdatePolicy stored = policy;
  // A field that comes back with exactly the value the environment supplied was not chosen by the
  // user: the file keeps its own. Any other value is the user's choice and is stored.
  const bool mode_from_env = overrides.mode && policy.mode == *overrides.mode;
  // The first test is needed: with no override and no endpoint in the policy, two empty optionals
  // would compare equal and wrongly count as coming from the environment.
  const bool endpoint_from_env =
      overrides.custom_endpoint && policy.custom_endpoint == overrides.custom_endpoint;
  if (mode_from_env || endpoint_from_env) {
    // Reads the file alone, not the resolved policy, which would bring the environment's values
    // back in. Without a readable file the defaults are stored for these fields.
    const UpdatePolicy own = load_policy_file(file);
    if (mode_from_env) stored.mode = own.mode;
    if (endpoint_from_env) stored.custom_endpoint = own.custom_endpoint;
  }
  if (auto saved = save_policy(file, stored); !saved) return std::move(saved).take_error();
  // Answers what was passed in, not what was stored, so the caller keeps seeing the values the
  // environment has in force.
  return policy;
}

}  // namespace celqor
