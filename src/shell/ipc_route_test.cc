/*
 * Table-driven checks of request routing, URI classification, caller checks, body kinds and caps,
 * and decimal ids. Each table is a struct of inputs and expected results fed to one TEST_P body,
 * so a new case is normally one more row. The functions under test are pure, so cases share no
 * state and can run in any order.
 */
#include "shell/ipc_route.h"

#include <gtest/gtest.h>

#include <string_view>

namespace celqor::shell {
namespace {

// One request and the route it must give. A refused request expects an empty target, since
// route_request fills it only for commands, answer pieces and assets.
struct RouteCase {
  const char* name;
  const char* method;
  const char* uri;
  Route::Kind kind;
  const char* target;
};

class RouteRequest : public testing::TestWithParam<RouteCase> {};

TEST_P(RouteRequest, Routes) {
  const RouteCase& c = GetParam();
  const Route route = route_request(c.method, c.uri);
  EXPECT_EQ(route.kind, c.kind);
  // target is a std::string, so this compares characters with the C string, not pointers.
  EXPECT_EQ(route.target, c.target);
}

using K = Route::Kind;
// Each row's name becomes part of the test's name, so it must be unique in its table and use only
// letters and digits. AnswerPieceGet and CommandByGet pin that a known prefix with the wrong
// method is kBadMethod, not kAsset. The escaped command rows show decoding before validation:
// "%20" becomes an allowed space, while "%2F" and "%0A" become a slash and a newline, which are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteRequest,
    testing::Values(
        RouteCase{"Document", "GET", "app://localhost/", K::kAsset, "/"},
        RouteCase{"Script", "GET", "app://localhost/assets/index-A.js", K::kAsset,
                  "/assets/index-A.js"},
        RouteCase{"QueryIgnored", "GET", "app://localhost/index.html?x=1#y", K::kAsset,
                  "/index.html"},
        RouteCase{"Command", "POST", "app://localhost/ipc/parse_dump_bytes", K::kCommand,
                  "parse_dump_bytes"},
        RouteCase{"AnswerPiece", "POST", "app://localhost/ipc-answer/12", K::kAnswerPiece, "12"},
        RouteCase{"AnswerPieceGet", "GET", "app://localhost/ipc-answer/12", K::kBadMethod, ""},
        RouteCase{"AnswerPieceNotANumber", "POST", "app://localhost/ipc-answer/1a", K::kNotFound,
                  ""},
        RouteCase{"AnswerPieceEmpty", "POST", "app://localhost/ipc-answer/", K::kNotFound, ""},
        RouteCase{"CommandEscaped", "POST", "app://localhost/ipc/a%20b", K::kCommand, "a b"},
        RouteCase{"CommandWithSlash", "POST", "app://localhost/ipc/a%2Fb", K::kNotFound, ""},
        RouteCase{"CommandWithControl", "POST", "app://localhost/ipc/a%0Ab", K::kNotFound, ""},
        RouteCase{"CommandBadEscape", "POST", "app://localhost/ipc/a%2", K::kNotFound, ""},
        RouteCase{"CommandEmpty", "POST", "app://localhost/ipc/", K::kNotFound, ""},
        RouteCase{"CommandByGet", "GET", "app://localhost/ipc/parse_dump_bytes", K::kBadMethod, ""},
        RouteCase{"AssetByPost", "POST", "app://localhost/index.html", K::kBadMethod, ""},
        // Lookalike origins are not the page.
        RouteCase{"OtherHost", "GET", "app://localhost.evil/", K::kForeign, ""},
        RouteCase{"UserInfo", "POST", "app://localhost@evil/ipc/x", K::kForeign, ""},
        RouteCase{"Port", "POST", "app://localhost:80/ipc/x", K::kForeign, ""},
        RouteCase{"NoPath", "GET", "app://localhost", K::kForeign, ""}),
    [](const testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// One URI with both answers expected for it: whether it is the page, and whether it is content the
// page made. No row expects both.
struct UriCase {
  const char* name;
  const char* uri;
  bool page;
  bool content;
};

class PageUris : public testing::TestWithParam<UriCase> {};

TEST_P(PageUris, Classifies) {
  EXPECT_EQ(is_page_uri(GetParam().uri), GetParam().page);
  EXPECT_EQ(is_page_content_uri(GetParam().uri), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageUris,
    testing::Values(UriCase{"Page", "app://localhost/index.html", true, false},
                    UriCase{"Web", "https://example.com/", false, false},
                    UriCase{"File", "file:///etc/passwd", false, false},
                    UriCase{"PageBlob", "blob:app://localhost/0b6f-11", false, true},
                    UriCase{"ForeignBlob", "blob:https://example.com/0b6f-11", false, false},
                    UriCase{"Data", "data:text/csv,a%2Cb", false, true},
                    UriCase{"Empty", "", false, false}),
    [](const testing::TestParamInfo<UriCase>& info) { return info.param.name; });

// The caller is filled by position in the rows: own_view, shown_uri, then origin.
struct CallerCase {
  const char* name;
  CommandCaller caller;
  bool page;
};

class PageCaller : public testing::TestWithParam<CallerCase> {};

// The rows mostly spoil one condition at a time, so a failing row points at the check that was
// lost.
TEST_P(PageCaller, OnlyThePageInOurViewMayCall) {
  EXPECT_EQ(is_page_caller(GetParam().caller), GetParam().page);
}

// CommandCaller holds views, not copies, so the text must outlive the rows; a string literal lasts
// for the whole program.
constexpr std::string_view kShown = "app://localhost/index.html";
// EmptyOrigin and NoOrigin differ on purpose: an absent header is accepted, but a present one must
// equal the page origin exactly, so "" fails. OriginWithSlash fails for the same reason, although
// its text would pass is_page_uri.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageCaller,
    testing::Values(
        // The page's document and its dedicated worker send the page's origin; a same-origin
        // request may carry none.
        CallerCase{"PageOrItsWorker", {true, kShown, "app://localhost"}, true},
        CallerCase{"NoOrigin", {true, kShown, std::nullopt}, true},
        CallerCase{"OtherView", {false, kShown, "app://localhost"}, false},
        CallerCase{"OtherDocumentShown", {true, "https://example.com/", "app://localhost"}, false},
        CallerCase{"NothingShown", {true, std::nullopt, std::nullopt}, false},
        CallerCase{"OpaqueOrigin", {true, kShown, "null"}, false},
        CallerCase{"ForeignOrigin", {true, kShown, "https://example.com"}, false},
        CallerCase{"LookalikeOrigin", {true, kShown, "app://localhost.evil"}, false},
        CallerCase{"OriginWithSlash", {true, kShown, "app://localhost/"}, false},
        CallerCase{"EmptyOrigin", {true, kShown, ""}, false}),
    [](const testing::TestParamInfo<CallerCase>& info) { return info.param.name; });

// Parameters after ';' are cut before comparing, so "; charset=binary" does not change the kind.
// Unknown and empty types fall back to JSON.
TEST(BodyKind, OnlyOctetStreamIsRaw) {
  EXPECT_EQ(body_kind_for("application/octet-stream"), BodyKind::kRaw);
  EXPECT_EQ(body_kind_for("application/octet-stream; charset=binary"), BodyKind::kRaw);
  EXPECT_EQ(body_kind_for("application/json"), BodyKind::kJson);
  EXPECT_EQ(body_kind_for("text/plain;charset=UTF-8"), BodyKind::kJson);
  EXPECT_EQ(body_kind_for(""), BodyKind::kJson);
}

// The raw cap is 64 MiB, 67108864 bytes, plus one. For JSON, 4 * 67108864 + 2 = 268435458 covers
// the numbers with their commas and the two brackets, below the cap of 269484032.
TEST(BodyCaps, RawBodyLetsTheElfCommandSeeOneByteTooMany) {
  EXPECT_EQ(kMaxRawBody, 67108864u + 1);
  // A 64 MiB byte buffer as JSON numbers ("255," per byte) fits under the JSON cap.
  EXPECT_GE(kMaxJsonBody, 4u * 67108864u + 2);
}

// A label as the page would send it, and the id expected from it; nullopt means the text must be
// refused.
struct ChannelCase {
  const char* name;
  const char* label;
  std::optional<uint64_t> id;
};

class ChannelId : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelId, Parses) { EXPECT_EQ(parse_decimal_id(GetParam().label), GetParam().id); }

// Max is 2^64 - 1, the largest value that fits, and Overflow is one more. LeadingZero consists of
// digits only, so just the explicit zero check refuses it, while "0" passes because its length is
// one. Fraction and Script start with a valid digit and fail because parsing must reach the end of
// the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelId,
    testing::Values(ChannelCase{"Zero", "0", 0u}, ChannelCase{"Number", "42", 42u},
                    ChannelCase{"Max", "18446744073709551615", UINT64_MAX},
                    ChannelCase{"Overflow", "18446744073709551616", std::nullopt},
                    ChannelCase{"LeadingZero", "042", std::nullopt},
                    ChannelCase{"Negative", "-1", std::nullopt},
                    ChannelCase{"Fraction", "1.5", std::nullopt},
                    ChannelCase{"String", "\"1\"", std::nullopt},
                    ChannelCase{"Script", "1);alert(1", std::nullopt},
                    ChannelCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return info.param.name; });

}  // namespace
}  // namespace celqor::shell
