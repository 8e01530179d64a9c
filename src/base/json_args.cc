/*
 * Turns the named arguments of one call into typed values, or into one refusal text. A typed
 * reader goes through find(), which opens the JSON body on first use, looks for a byte part and
 * then for the object's member. The reader classifies the raw token it gets back and either
 * converts it or hands fail() a description of the mismatch. The first failure is kept and makes
 * find() answer false from then on, so later readers answer defaults. A default looks like a real
 * value, so ok() has to be checked before the values are used.
 */
#include "base/json_args.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/json_writer.h"

namespace celqor {
namespace od = simdjson::ondemand;

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return out;
}

namespace {

// The raw token of an on-demand value starts at its first character but may run on into the
// whitespace after it, so trimming the end is enough.
std::string_view trim_token(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                            token.back() == '\t')) {
    token.remove_suffix(1);
  }
  return token;
}

enum class TokenKind { kUnsigned, kNegative, kFloat, kString, kBool, kNull, kArray, kObject, kBad };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Classifies one raw JSON token (trimmed) by its first character and, for numbers, by the JSON
// number grammar.
TokenKind classify(std::string_view t) {
  if (t.empty()) return TokenKind::kBad;
  switch (t[0]) {
    case '"':
      return TokenKind::kString;
    case 't':
    case 'f':
      return TokenKind::kBool;
    case 'n':
      return TokenKind::kNull;
    case '[':
      return TokenKind::kArray;
    case '{':
      return TokenKind::kObject;
    default:
      break;
  }
  size_t i = 0;
  const bool negative = t[0] == '-';
  if (negative) ++i;
  if (i >= t.size() || !is_digit(t[i])) return TokenKind::kBad;
  // JSON has no leading zeros: `01` is kBad, while `0` and `0.5` go on.
  if (t[i] == '0' && i + 1 < t.size() && is_digit(t[i + 1])) return TokenKind::kBad;
  while (i < t.size() && is_digit(t[i])) ++i;
  bool fractional = false;
  if (i < t.size() && t[i] == '.') {
    fractional = true;
    ++i;
    if (i >= t.size() || !is_digit(t[i])) return TokenKind::kBad;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  // An exponent alone makes a number a float, so `1e3` is kFloat and the integer readers refuse it
  // though its value is whole.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    fractional = true;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= t.size() || !is_digit(t[i])) return TokenKind::kBad;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  if (i != t.size()) return TokenKind::kBad;
  if (fractional) return TokenKind::kFloat;
  return negative ? TokenKind::kNegative : TokenKind::kUnsigned;
}

// Rewrites a number in the shortest form that reads back as the same double: `1.50` becomes `1.5`,
// and `1e3` becomes `1000` and then `1000.0`.
std::string float_text(std::string_view t) {
  double d = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  (void)p;
  // A number outside the range of a double, such as `1e999`, is quoted as it was written.
  if (ec != std::errc()) return std::string(t);
  // The shortest form of a double takes at most 24 characters, as in `-1.7976931348623157e+308`,
  // so to_chars has room.
  char buf[32];
  auto [end, ec2] = std::to_chars(buf, buf + sizeof buf, d);
  (void)ec2;
  std::string out(buf, end);
  // A fraction-free double still reads as a floating-point number.
  if (out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

// The reader's description of why `token` is not of type `expected`.
std::string type_mismatch(std::string_view token, std::string_view expected) {
  const std::string_view t = trim_token(token);
  std::string what;
  switch (classify(t)) {
    case TokenKind::kUnsigned:
    case TokenKind::kNegative: {
      // An integer where an integer type was expected is out of that type's range.
      const bool integer_expected = expected.size() > 1 && expected[0] == 'u';
      // The type names passed in are either u8 to u64 or start with an article, so the first
      // letter tells them apart: `-1` for u64 is an invalid value, `1` for a boolean an invalid
      // type.
      return std::string(integer_expected ? "invalid value" : "invalid type") + ": integer `" +
             std::string(t) + "`, expected " + std::string(expected);
    }
    case TokenKind::kFloat:
      what = "floating point `" + float_text(t) + "`";
      break;
    case TokenKind::kString:
      what = "string " + std::string(t);
      break;
    case TokenKind::kBool:
      what = "boolean `" + std::string(t) + "`";
      break;
    case TokenKind::kNull:
      what = "null";
      break;
    case TokenKind::kArray:
      what = "sequence";
      break;
    case TokenKind::kObject:
      what = "map";
      break;
    case TokenKind::kBad:
      return "invalid JSON value `" + std::string(t.substr(0, 32)) + "`";
  }
  return "invalid type: " + what + ", expected " + std::string(expected);
}

// Parses a plain unsigned decimal integer token not above `max`.
bool parse_unsigned(std::string_view token, uint64_t max, uint64_t* out) {
  const std::string_view t = trim_token(token);
  // Settling the grammar first leaves from_chars nothing but digits, so a failure there means
  // overflow: 18446744073709551616 is one above the largest uint64_t.
  if (classify(t) != TokenKind::kUnsigned) return false;
  uint64_t value = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || p != t.data() + t.size() || value > max) return false;
  *out = value;
  return true;
}

// Fast path for one array element of a byte buffer: 1 to 3 digits, at most 255, no leading zero.
inline bool parse_byte(std::string_view token, uint8_t* out) {
  const char* p = token.data();
  const char* end = p + token.size();
  while (end > p && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t')) {
    --end;
  }
  const size_t n = static_cast<size_t>(end - p);
  if (n == 0 || n > 3) return false;
  unsigned value = 0;
  for (size_t i = 0; i < n; ++i) {
    // A character below '0' wraps to a huge unsigned number, so the one comparison refuses both
    // sides of the digit range.
    const unsigned d = static_cast<unsigned>(p[i] - '0');
    if (d > 9) return false;
    value = value * 10 + d;
  }
  if (value > 255 || (n > 1 && p[0] == '0')) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

// Everything simdjson needs for one body. The document, the object and the values read from them
// refer to the parser and to the text, so these are kept together for as long as the reader lives.
struct ArgReader::Doc {
  simdjson::padded_string text;
  od::parser parser;
  od::document document;
  od::object object;
  bool opened = false;
  std::optional<std::string> open_error;  // why the body is not a JSON object
};

// Keeps a reference only, so the call must outlive the reader.
ArgReader::ArgReader(const CallContext& call) : call_(call) {}
ArgReader::~ArgReader() = default;

void ArgReader::fail(std::string_view key, std::string_view detail) {
  if (!failure_) failure_ = invalid_args_text(key, call_.command, detail);
}

const std::vector<uint8_t>* ArgReader::part_of(std::string_view key) const {
  // A linear search in request order: of two parts with the same key the first one counts. The
  // pointer answered leads into the request itself.
  for (const BinaryPart& part : call_.request.parts) {
    if (part.key == key) return &part.bytes;
  }
  return nullptr;
}

// Finds `key`: among the byte-buffer parts first (setting *part), then in the JSON object (setting
// *value). Answers false when absent (recording the missing-key refusal unless `optional`) or when
// the arguments cannot be read (recording why).
bool ArgReader::find(std::string_view key, bool optional, void* out,
                     const std::vector<uint8_t>** part) {
  *part = nullptr;
  if (failure_) return false;
  // A raw body has no names to look up, so even an optional argument is refused here.
  if (call_.request.kind == Request::Kind::kRaw) {
    fail(key, "command " + std::string(call_.command) + " expected a value for key " +
                  std::string(key) + " but the IPC call used a bytes payload");
    return false;
  }
  if (!doc_) {
    doc_ = std::make_unique<Doc>();
    // The body is copied because simdjson reads in blocks past the end of its input and needs
    // padding there.
    doc_->text = simdjson::padded_string(call_.request.body);
    auto error = doc_->parser.iterate(doc_->text).get(doc_->document);
    if (!error) error = doc_->document.get_object().get(doc_->object);
    if (error)
      doc_->open_error = std::string("invalid JSON arguments: ") + simdjson::error_message(error);
  }
  if (doc_->open_error) {
    fail(key, *doc_->open_error);
    return false;
  }
  // Parts are consulted only after the body has opened as an object, so a broken body is refused
  // even when a part could supply the key.
  if ((*part = part_of(key)) != nullptr) return true;
  od::value& value = *static_cast<od::value*>(out);
  // The unordered lookup wraps around to the start of the object, so the order of the handler's
  // reads need not match the order in the body.
  auto error = doc_->object.find_field_unordered(key).get(value);
  if (error == simdjson::NO_SUCH_FIELD) {
    if (!optional) {
      fail(key,
           "command " + std::string(call_.command) + " missing required key " + std::string(key));
    }
    return false;
  }
  if (error) {
    fail(key, std::string("invalid JSON arguments: ") + simdjson::error_message(error));
    return false;
  }
  return true;
}

namespace {

// The first token of a byte-buffer part read as JSON: its array's.
constexpr std::string_view kPartToken = "[";

// Reads one unsigned integer value not above `max`, or describes why not.
Result<uint64_t> read_unsigned(od::value& value, uint64_t max, std::string_view type_name) {
  const std::string_view token = value.raw_json_token();
  uint64_t out = 0;
  if (parse_unsigned(token, max, &out)) return out;
  return make_error(type_mismatch(token, type_name));
}

}  // namespace

uint64_t ArgReader::unsigned_arg(std::string_view key, uint64_t max, std::string_view type_name) {
  od::value value;
  const std::vector<uint8_t>* part;
  if (!find(key, false, &value, &part)) return 0;
  if (part) {
    fail(key, type_mismatch(kPartToken, type_name));
    return 0;
  }
  auto read = read_unsigned(value, max, type_name);
  if (!read) {
    fail(key, read.error());
    return 0;
  }
  return *read;
}

uint16_t ArgReader::u16(std::string_view key) {
  return static_cast<uint16_t>(unsigned_arg(key, UINT16_MAX, "u16"));
}
uint32_t ArgReader::u32(std::string_view key) {
  return static_cast<uint32_t>(unsigned_arg(key, UINT32_MAX, "u32"));
}
uint64_t ArgReader::u64(std::string_view key) { return unsigned_arg(key, UINT64_MAX, "u64"); }

bool ArgReader::boolean(std::string_view key) {
  od::value value;
  const std::vector<uint8_t>* part;
  if (!find(key, false, &value, &part)) return false;
  // A byte part shows up as `[`, which matches neither word and is refused as a sequence.
  const std::string_view t = part ? kPartToken : trim_token(value.raw_json_token());
  if (t == "true") return true;
  if (t == "false") return false;
  fail(key, type_mismatch(t, "a boolean"));
  return false;
}

std::optional<std::string> ArgReader::string_arg(std::string_view key, bool optional) {
  od::value value;
  const std::vector<uint8_t>* part;
  if (!find(key, optional, &value, &part)) return std::nullopt;
  const std::string_view token = part ? kPartToken : value.raw_json_token();
  const TokenKind kind = classify(trim_token(token));
  // Null means absent only to an optional read; a required one falls through to the type mismatch.
  if (optional && kind == TokenKind::kNull) return std::nullopt;
  if (kind != TokenKind::kString) {
    fail(key, type_mismatch(token, "a string"));
    return std::nullopt;
  }
  std::string_view text;
  if (auto error = value.get_string().get(text)) {
    fail(key, std::string("invalid string: ") + simdjson::error_message(error));
    return std::nullopt;
  }
  // get_string() unescapes into the parser's buffer, so the text is copied out before the view can
  // go stale.
  return std::string(text);
}

std::string ArgReader::string(std::string_view key) {
  return string_arg(key, false).value_or(std::string());
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) {
  return string_arg(key, true);
}

namespace {

// Scans a JSON array of plain integers 0..255 starting at '[' (the input is padded, so reading a
// few bytes past the closing bracket is safe). Answers false on anything else — another value
// form, whitespace oddities, a number out of range — so that the caller can take the general path
// and describe the fault.
bool scan_byte_array(const char* p, std::vector<uint8_t>& out) {
  auto skip_space = [&] {
    while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') ++p;
  };
  ++p;  // '['
  skip_space();
  if (*p == ']') return true;
  for (;;) {
    unsigned value = static_cast<unsigned>(*p - '0');
    if (value > 9) return false;
    ++p;
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Reads up to two more digits: `255` grows from 2 to 25 to 255, while `256` fails the limit
    // and `1000` fails on its fourth digit.
    if (digit <= 9) {
      if (value == 0) return false;  // leading zero
      value = value * 10 + digit;
      ++p;
      digit = static_cast<unsigned>(*p - '0');
      if (digit <= 9) {
        value = value * 10 + digit;
        ++p;
        if (value > 255 || static_cast<unsigned>(*p - '0') <= 9) return false;
      }
    }
    // Elements stay in the vector even if a later one fails, so the caller must clear it before
    // trying again.
    out.push_back(static_cast<uint8_t>(value));
    if (*p == ',') {
      ++p;
      // A digit right after the comma, as in compact JSON, skips the whitespace scan. In `[1,]`
      // the next round meets ']' where a digit is due and answers false.
      if (static_cast<unsigned>(*p - '0') > 9) {
        skip_space();
      }
      continue;
    }
    skip_space();
    if (*p == ']') return true;
    if (*p != ',') return false;
    ++p;
    skip_space();
  }
}

}  // namespace

std::vector<uint8_t> ArgReader::bytes(std::string_view key) {
  od::value value;
  const std::vector<uint8_t>* part;
  if (!find(key, false, &value, &part)) return {};
  if (part) return *part;
  const std::string_view token = value.raw_json_token();
  if (classify(trim_token(token)) != TokenKind::kArray) {
    fail(key, type_mismatch(token, "a sequence"));
    return {};
  }
  // The reservation stops at 64 << 20, which is 67108864 bytes; a longer array still fits, since
  // push_back grows the vector past it.
  std::vector<uint8_t> out;
  // A byte takes at least two characters of text ("0,"): this bounds the element count.
  out.reserve(std::min<size_t>(doc_->text.size() / 2, 64u << 20));
  // The scan runs over the text directly and leaves the on-demand value unread, so the loop below
  // can still walk the same array from its start.
  if (scan_byte_array(token.data(), out)) return out;

  // General path: element by element through the reader, for its exact fault description.
  out.clear();
  od::array array;
  if (value.get_array().get(array)) {
    fail(key, "invalid JSON array");
    return {};
  }
  for (auto element : array) {
    od::value item;
    if (element.get(item)) {
      fail(key, "invalid JSON array");
      return {};
    }
    const std::string_view item_token = item.raw_json_token();
    uint8_t byte;
    if (!parse_byte(item_token, &byte)) {
      fail(key, type_mismatch(item_token, "u8"));
      return {};
    }
    out.push_back(byte);
  }
  return out;
}

std::vector<uint64_t> ArgReader::u64_array(std::string_view key) {
  od::value value;
  const std::vector<uint8_t>* part;
  if (!find(key, false, &value, &part)) return {};
  // Each byte of the part becomes one element, so a part of 0, 80, 255 answers those three
  // numbers, with no joining into wider integers.
  if (part) return std::vector<uint64_t>(part->begin(), part->end());
  od::array array;
  const std::string_view token = value.raw_json_token();
  if (classify(trim_token(token)) != TokenKind::kArray || value.get_array().get(array)) {
    fail(key, type_mismatch(token, "a sequence"));
    return {};
  }
  std::vector<uint64_t> out;
  for (auto element : array) {
    od::value item;
    if (element.get(item)) {
      fail(key, "invalid JSON array");
      return {};
    }
    auto read = read_unsigned(item, UINT64_MAX, "u64");
    if (!read) {
      fail(key, read.error());
      return {};
    }
    out.push_back(*read);
  }
  return out;
}

std::optional<std::string> ArgReader::json_arg(std::string_view key, bool optional) {
  od::value value;
  const std::vector<uint8_t>* part;
  if (!find(key, optional, &value, &part)) return std::nullopt;
  if (part) {
    JsonWriter out;
    out.bytes(*part);
    return std::move(out).take();
  }
  std::string_view raw;
  if (auto error = simdjson::to_json_string(value).get(raw)) {
    fail(key, std::string("invalid JSON value: ") + simdjson::error_message(error));
    return std::nullopt;
  }
  // The on-demand reader only checks what it visits: validate the value as a whole and hand on
  // its compact form.
  simdjson::dom::parser parser;
  simdjson::dom::element element;
  if (auto error = parser.parse(raw.data(), raw.size()).get(element)) {
    fail(key, std::string("invalid JSON value: ") + simdjson::error_message(error));
    return std::nullopt;
  }
  // A required read lets null through and answers the text `null`.
  if (optional && element.is_null()) return std::nullopt;
  return simdjson::minify(element);
}

std::string ArgReader::json(std::string_view key) {
  return json_arg(key, false).value_or(std::string("null"));
}

std::optional<std::string> ArgReader::optional_json(std::string_view key) {
  return json_arg(key, true);
}

std::shared_ptr<ProgressSink> ArgReader::channel(std::string_view key) {
  auto text = json_arg(key, false);
  if (!text) return nullptr;
  simdjson::dom::parser parser;
  simdjson::dom::element element;
  simdjson::dom::element label;
  // Indexing anything but an object fails too, so `3`, `[7]` and an object without the member all
  // end in the same refusal, each described by its own kind.
  if (parser.parse(*text).get(element) || element["$channel"].get(label)) {
    fail(key, type_mismatch(*text, "a channel"));
    return nullptr;
  }
  // The label can be any JSON value and goes on as compact text: 7 becomes `7`, and a string keeps
  // its quotes.
  auto sink = call_.platform.open_channel(simdjson::minify(label));
  if (!sink) {
    fail(key, sink.error());
    return nullptr;
  }
  return std::move(*sink);
}

}  // namespace celqor
