// The update feed: the JSON document of the update endpoint, the order that
// makes a version newer, the platform keys of this build and the check that
// turns the endpoint's answers into an offer (or none).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmor/host_context.hpp"
#include "velmor/base/outcome.hpp"

namespace velmor {

/// Any number of leading "v" dropped, the rest a semantic version; none when
/// it is not one.
std::optional<SemVer> parse_feed_version(std::string_view text);

/// Major, minor and patch as numbers; a pre-release is lower than none; then
/// pre-releases and then build metadata identifier by identifier (numbers
/// numerically and below words, words in ASCII order, a shorter list that is
/// a prefix lower). Build metadata takes part: 1.3.1 < 1.3.1+2.
std::strong_ordering compare_versions(const SemVer& a, const SemVer& b);

/// A point in time as RFC 3339 writes it: date, "T", time with an optional
/// fraction, and "Z" or an offset of ±hh:mm.
struct Rfc3339Time {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string fraction;  ///< the digits after the point, trailing zeros dropped
  int offset_minutes = 0;
  /// Written again: upper-case "T", "Z" for a zero offset.
  std::string to_string() const;
};
Outcome<Rfc3339Time> parse_rfc3339(std::string_view text);

struct PlatformEntry {
  std::string url;
  std::string signature;
};

/// The endpoint's document, read but not yet judged (members not listed are
/// ignored).
struct UpdateFeed {
  std::string version_text;  ///< as received
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  ///< as received; judged by the check
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<std::string> url;        ///< used only without platforms
  std::optional<std::string> signature;  ///< used only without platforms
};
Outcome<UpdateFeed> read_update_feed(const nlohmann::json& document);

/// The deepest nesting of arrays and objects a feed may hold. A feed needs
/// three levels; the whole document travels on to the page and is copied and
/// written out by code that recurses once per level, so the depth that outside
/// input may reach must be bounded here, where it is read.
inline constexpr int kMaxFeedNestingDepth = 64;

/// The endpoint's body as JSON; none when it is not JSON, or when arrays and
/// objects nest deeper than kMaxFeedNestingDepth (`too_deep` then says so).
/// Reading never recurses, whatever the depth.
std::optional<nlohmann::json> parse_feed_document(std::string_view body, bool* too_deep = nullptr);

/// What the platform keys and the endpoint's variables are made of.
struct PlatformSpec {
  std::string target;                         ///< "linux", "windows"
  std::string arch;                           ///< "x86_64"
  std::optional<std::string> installer_kind;  ///< the packaging marker, if any
};
/// This build's platform: its system, architecture and installer marker.
const PlatformSpec& this_platform();
/// The kinds an installer marker can name.
bool is_installer_kind(std::string_view kind);

/// "{target}-{arch}-{kind}" (only with a marker), then "{target}-{arch}".
std::vector<std::string> platform_keys(const PlatformSpec& platform);

/// The endpoint with its variables replaced, percent-encoded forms first:
/// {{current_version}} (percent-encoded), {{target}}, {{arch}} and
/// {{bundle_type}} ("unknown" without a marker).
std::string substitute_endpoint(std::string endpoint, std::string_view current_version,
                                const PlatformSpec& platform);

/// The service's set-up refuses endpoints that are not "https".
std::optional<std::string> check_update_endpoints(const std::vector<std::string>& endpoints);

/// A newer version, with what its download needs.
struct UpdateOffer {
  std::string version;                ///< the feed's version text
  std::optional<std::string> date;    ///< pub_date written again
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
  nlohmann::json raw;                 ///< the whole document as received
};

/// The largest feed body that is read. A feed is a few hundred bytes; reading
/// a large one as JSON would take far more memory and time than the check may.
inline constexpr std::size_t kMaxFeedBytes = std::size_t{2} << 20;

/// One answer of an endpoint: a status and its body, or the request's error.
struct FeedResponse {
  std::string error;  ///< the request failed (no connection, time-out, TLS)
  long status = 0;
  std::string body;
  /// The body is larger than kMaxFeedBytes (what of it came is not kept).
  bool oversized = false;
};
using FeedFetcher = std::function<FeedResponse(const std::string& url)>;

/// Asks the endpoints in order: 204 is no update at once; a 2xx body that is a
/// valid feed ends the search (a body above kMaxFeedBytes is none, unparsed); other statuses are passed over. Then judges the
/// feed against the running version and picks its package.
Outcome<std::optional<UpdateOffer>> check_for_update(const std::vector<std::string>& endpoints,
                                                     const FeedFetcher& fetch,
                                                     const SemVer& running,
                                                     const PlatformSpec& platform);

}  // namespace velmor
