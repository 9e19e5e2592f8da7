/*
 * Finds out whether a newer release is on offer. check_for_update fills in each endpoint's
 * placeholders, fetches it, parses the body with a nesting bound, and turns the first usable
 * document into an UpdateFeed. It then checks the date, compares versions and picks the URL and
 * signature for this platform. A success without an offer means there is nothing to install, while
 * a failure carries a text. Signatures are only passed along here, not checked, and
 * parse_feed_version also serves the signature code.
 */
#include "velmor/update_feed.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <tuple>

#ifndef VELMOR_INSTALLER_KIND
#define VELMOR_INSTALLER_KIND ""
#endif

namespace velmor {
namespace {

constexpr std::array<std::string_view, 5> kInstallerKinds = {"nsis", "msi", "deb", "rpm", "appimage"};
constexpr std::string_view kNoFeed = "Could not fetch a valid release JSON from the remote";
constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";

bool is_digits(std::string_view s) {
  // all_of accepts an empty range, so emptiness is ruled out first.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives at least one part and keeps empty ones: "a..b" becomes "a", "" and "b". The parts are
// views, so the text behind `s` must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // Numerically, without a width limit: fewer significant digits is smaller.
    const auto sa = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    // For an identifier of zeros only, find_first_not_of returns npos and min makes the remainder
    // empty, so zero has no significant digits and sorts below every other number.
    const auto sb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone, a longer number is larger, and equal lengths compare correctly as
    // text: "9" is below "10", and "10" below "12". Nothing is converted, so nothing can overflow.
    if (sa.size() != sb.size()) return sa.size() <=> sb.size();
    if (const auto c = sa.compare(sb); c != 0) return c <=> 0;
    return a.compare(b) <=> 0;  // "01" and "1" (build metadata only) still differ
  }
  // Semantic versioning ranks numeric identifiers below the others, so "1" comes before "alpha".
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const auto pa = split(a, '.'), pb = split(b, '.');
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (const auto c = compare_identifier(pa[i], pb[i]); c != 0) return c;
  // When all shared parts are equal, the longer list is higher: "alpha" is below "alpha.1".
  return pa.size() <=> pb.size();
}

// Keeps only the characters that RFC 3986 calls unreserved, so "1.0.0+5" becomes "1.0.0%2B5".
std::string percent_encode(std::string_view s) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up print as two hex digits instead of a sign-extended value
  // that would not fit the buffer.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value that itself contains `from` cannot
  // loop forever. `from` must not be empty.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
}

// RFC 3986: a scheme, ":" and something after it.
bool is_absolute_url(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == s.size()) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// -------------------------------------------------------------------- RFC 3339

class TimeReader {
 public:
  // Keeps only a view of the text and a position that moves on success. A failed digits, take or
  // take_any leaves the position alone, so parse_rfc3339 can try "Z" first and then a sign at the
  // same place.
  explicit TimeReader(std::string_view text) : s_(text) {}
  bool digits(std::size_t n, int& out) {
    // The length test comes first because substr would quietly return fewer characters near the
    // end.
    if (s_.size() - pos_ < n || !is_digits(s_.substr(pos_, n))) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) out = out * 10 + (s_[pos_ + i] - '0');
    pos_ += n;
    return true;
  }
  bool take(char c) { return take_any({c}); }
  bool take_any(std::initializer_list<char> cs) {
    if (pos_ < s_.size() && std::find(cs.begin(), cs.end(), s_[pos_]) != cs.end()) {
      // Remembers which of the allowed characters matched, as the caller needs to tell "+" from
      // "-".
      last_ = s_[pos_++];
      return true;
    }
    return false;
  }
  std::string_view take_digits() {
    const auto start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return s_.substr(start, pos_ - start);
  }
  char last() const { return last_; }
  bool done() const { return pos_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  char last_ = 0;
};

// `month` must be from 1 to 12, since it indexes the table.
int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By this rule 2000 and 2024 are leap years and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// ------------------------------------------------------------------ feed JSON

std::optional<std::string> optional_text(const nlohmann::json& obj, const char* key, std::string& error) {
  const auto it = obj.find(key);
  // Missing and null both mean "not given" and leave `error` alone. A wrong type also returns
  // nothing but sets `error`, so callers must look there to tell the cases apart.
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    error = std::string("the update feed's `") + key + "` is not a text";
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

std::optional<SemVer> parse_feed_version(std::string_view text) {
  // Drops every leading "v", so "v1.2.0" parses as "1.2.0"; a text of nothing but "v" is passed on
  // empty.
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  try {
    return SemVer::parse(text);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

std::strong_ordering compare_versions(const SemVer& a, const SemVer& b) {
  // tie compares the three numbers in order, so the minor version counts only when the major ones
  // are equal.
  if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
    return c;
  // An empty list stands for "none": lower than any for build metadata,
  // higher than any for a pre-release.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (!a.pre.empty())
    if (const auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  // Semantic versioning ignores build metadata for precedence, but here it decides last: 1.0.0+2
  // is above 1.0.0+1, which is above 1.0.0.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a.build.empty()) return std::strong_ordering::equal;
  return compare_identifiers(a.build, b.build);
}

std::string Rfc3339Time::to_string() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  std::string out = buf;
  if (!fraction.empty()) out += "." + fraction;
  // Any zero offset is written as "Z", so "+00:00" in the input comes back as "Z".
  if (offset_minutes == 0) return out + "Z";
  // The sign is printed separately; dividing a negative offset would put a minus into both
  // numbers. For -330 this gives 5 and 30, hence "-05:30".
  const int off = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', off / 60, off % 60);
  return out + buf;
}

Outcome<Rfc3339Time> parse_rfc3339(std::string_view text) {
  using R = Outcome<Rfc3339Time>;
  TimeReader in(text);
  Rfc3339Time t;
  if (!in.digits(4, t.year) || !in.take('-') || !in.digits(2, t.month) || !in.take('-') || !in.digits(2, t.day))
    return R::failure("the date must have the form YYYY-MM-DD");
  // Has to come before the day check, because days_in_month indexes its table by month.
  if (t.month < 1 || t.month > 12) return R::failure("the month must be from 01 to 12");
  if (t.day < 1 || t.day > days_in_month(t.year, t.month))
    return R::failure("the day " + std::to_string(t.day) + " is not a day of that month");
  if (!in.take_any({'T', 't'})) return R::failure("a \"T\" must separate the date and the time");
  if (!in.digits(2, t.hour) || !in.take(':') || !in.digits(2, t.minute) || !in.take(':') || !in.digits(2, t.second))
    return R::failure("the time must have the form hh:mm:ss");
  if (t.hour > 23) return R::failure("the hour must be from 00 to 23");
  if (t.minute > 59) return R::failure("the minute must be from 00 to 59");
  if (in.take('.')) {
    const auto digits = in.take_digits();
    if (digits.empty()) return R::failure("a fraction of a second needs at least one digit");
    // Trailing zeros are cut: "500" becomes "5". For "000" nothing is found, npos + 1 wraps to 0,
    // and the empty fraction is later left out by to_string.
    t.fraction = std::string(digits.substr(0, digits.find_last_not_of('0') + 1));
  }
  if (!in.take_any({'Z', 'z'})) {
    int oh = 0, om = 0;
    if (!in.take_any({'+', '-'})) return R::failure("the time zone must be \"Z\" or an offset ±hh:mm");
    // Taken now because the next successful take, the colon, overwrites last().
    const bool negative = in.last() == '-';
    if (!in.digits(2, oh) || !in.take(':') || !in.digits(2, om))
      return R::failure("the time zone must be \"Z\" or an offset ±hh:mm");
    if (oh > 23 || om > 59) return R::failure("the offset must be at most 23:59");
    // Minutes east of UTC: "-05:30" gives -(5 * 60 + 30) = -330.
    t.offset_minutes = (negative ? -1 : 1) * (oh * 60 + om);
  }
  if (!in.done()) return R::failure("unexpected text after the time zone");
  // A leap second is the last second of a UTC day.
  const int utc_minute = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
  // For 15:59:60-08:00 the UTC minute is 959 + 480 = 1439, or 23:59, so second 60 is accepted. The
  // same time with "Z" gives 959 and is refused.
  if (t.second > 60 || (t.second == 60 && utc_minute != 1439))
    return R::failure("the second must be from 00 to 59");
  return R::success(std::move(t));
}

Outcome<UpdateFeed> read_update_feed(const nlohmann::json& doc) {
  using R = Outcome<UpdateFeed>;
  if (!doc.is_object()) return R::failure("the update feed is not a JSON object");
  UpdateFeed feed;
  std::string error;
  // "name" is used only when "version" is missing altogether; a null "version" does not fall back
  // to it.
  const char* version_key = doc.contains("version") ? "version" : "name";
  const auto version = optional_text(doc, version_key, error);
  if (!error.empty()) return R::failure(error);
  if (!version) return R::failure("the update feed has no `version`");
  const auto parsed = parse_feed_version(*version);
  if (!parsed) return R::failure("the update feed's `version` is not a semantic version: " + *version);
  feed.version_text = *version;
  feed.version = *parsed;
  feed.notes = optional_text(doc, "notes", error);
  // Read only while there is no error, so the first problem is the one reported. The date stays
  // plain text here; check_for_update parses it.
  if (error.empty()) feed.pub_date = optional_text(doc, "pub_date", error);
  if (!error.empty()) return R::failure(error);

  // Once a non-null `platforms` is present, the top-level `url` and `signature` are not read.
  if (const auto p = doc.find("platforms"); p != doc.end() && !p->is_null()) {
    if (!p->is_object()) return R::failure("the update feed's `platforms` is not an object");
    auto& platforms = feed.platforms.emplace();
    // A single malformed entry rejects the whole feed, even if it belongs to another platform.
    for (const auto& [key, entry] : p->items()) {
      const auto url = entry.is_object() ? entry.find("url") : entry.end();
      const auto sig = entry.is_object() ? entry.find("signature") : entry.end();
      // The object test stands first, so an entry of another type is refused before its
      // placeholder iterators are used.
      if (!entry.is_object() || url == entry.end() || !url->is_string() || sig == entry.end() ||
          !sig->is_string())
        return R::failure("the update feed's platform `" + key + "` needs the texts `url` and `signature`");
      if (!is_absolute_url(url->get_ref<const std::string&>()))
        return R::failure("the update feed's platform `" + key + "` has no absolute `url`");
      platforms.emplace(key, PlatformEntry{url->get<std::string>(), sig->get<std::string>()});
    }
    return R::success(std::move(feed));
  }
  feed.url = optional_text(doc, "url", error);
  if (error.empty()) feed.signature = optional_text(doc, "signature", error);
  if (!error.empty()) return R::failure(error);
  if (feed.url && !is_absolute_url(*feed.url))
    return R::failure("the update feed's `url` is not an absolute URL: " + *feed.url);
  return R::success(std::move(feed));
}

std::optional<nlohmann::json> parse_feed_document(std::string_view body, bool* too_deep) {
  using Json = nlohmann::json;
  bool deeper = false;
  // The parser itself keeps its own stack; the callback only sees how deep
  // each new container starts (0 for the document itself) and drops the
  // ones past the bound, so the rest is scanned without being built.
  const Json::parser_callback_t bound = [&deeper](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // Depth counts from 0, so with a bound of 2, [[1]] would pass and [[[1]]] would not, because
    // its innermost array starts at depth 2.
    if (opens && depth >= kMaxFeedNestingDepth) {
      deeper = true;
      return false;
    }
    return true;
  };
  // With exceptions turned off, a syntax error yields a discarded value that is tested below.
  Json doc = Json::parse(body, bound, false);
  if (too_deep) *too_deep = deeper;
  // `deeper` needs its own test: a document that lost its inner containers can still look valid.
  if (deeper || doc.is_discarded()) return std::nullopt;
  return doc;
}

bool is_installer_kind(std::string_view kind) {
  return std::find(kInstallerKinds.begin(), kInstallerKinds.end(), kind) != kInstallerKinds.end();
}

const PlatformSpec& this_platform() {
  // Built on the first call and shared afterwards; initialising a local static is thread-safe in
  // C++.
  static const PlatformSpec spec = [] {
    PlatformSpec p;
    p.target = current_platform() == Platform::Windows ? "windows" : "linux";
#if defined(__x86_64__) || defined(_M_X64)
    p.arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    p.arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    p.arch = "i686";
#else
    p.arch = "unknown";
#endif
    constexpr std::string_view kind = VELMOR_INSTALLER_KIND;
    // An unknown kind leaves installer_kind unset, so platform_keys offers only the general key
    // and substitute_endpoint writes "unknown".
    if (is_installer_kind(kind)) p.installer_kind = std::string(kind);
    return p;
  }();
  return spec;
}

// The most specific key comes first, for example "windows-x86_64-msi" before "windows-x86_64", and
// check_for_update takes the first one the feed contains.
std::vector<std::string> platform_keys(const PlatformSpec& p) {
  std::vector<std::string> keys;
  if (p.installer_kind) keys.push_back(p.target + "-" + p.arch + "-" + *p.installer_kind);
  keys.push_back(p.target + "-" + p.arch);
  return keys;
}

std::string substitute_endpoint(std::string endpoint, std::string_view current_version,
                                const PlatformSpec& p) {
  // Only the version is encoded: its "+" would often be read as a space in a query string.
  const std::string version = percent_encode(current_version);
  const std::string kind = p.installer_kind.value_or("unknown");
  // The pairs hold views into `version`, `kind` and `p`, so these must stay alive and unchanged
  // until both loops are done.
  const std::array<std::pair<std::string_view, std::string_view>, 4> vars = {
      {{"current_version", version}, {"target", p.target}, {"arch", p.arch}, {"bundle_type", kind}}};
  // Covers endpoints whose braces have already been percent-encoded; the loop below handles the
  // plain "{{target}}" form.
  for (const auto& [name, value] : vars)
    replace_all(endpoint, "%7B%7B" + std::string(name) + "%7D%7D", value);
  for (const auto& [name, value] : vars) replace_all(endpoint, "{{" + std::string(name) + "}}", value);
  return endpoint;
}

std::optional<std::string> check_update_endpoints(const std::vector<std::string>& endpoints) {
  for (const auto& e : endpoints) {
    // Without a colon, find returns npos and the whole text becomes the scheme. The comparison for
    // "://" then starts at the very end, which is allowed and simply does not match.
    std::string scheme = e.substr(0, e.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "https" || e.compare(scheme.size(), 3, "://") != 0)
      return "The configured updater endpoint must use a secure protocol like `https`.";
  }
  return std::nullopt;
}

Outcome<std::optional<UpdateOffer>> check_for_update(const std::vector<std::string>& endpoints,
                                                     const FeedFetcher& fetch, const SemVer& running,
                                                     const PlatformSpec& platform) {
  using R = Outcome<std::optional<UpdateOffer>>;
  if (endpoints.empty()) return R::failure(std::string(kNoEndpoints));
  std::string last_error;
  std::optional<std::pair<nlohmann::json, UpdateFeed>> found;
  // Endpoints are asked in order. The first readable feed ends the search, even if its version
  // turns out not to be newer.
  for (const auto& endpoint : endpoints) {
    const auto response = fetch(substitute_endpoint(endpoint, running.to_string(), platform));
    if (!response.error.empty()) {
      last_error = response.error;
      continue;
    }
    // "No content" is a definite answer of no update, so the remaining endpoints are not asked.
    if (response.status == 204) return R::success(std::nullopt);
    // Leaves last_error as it was: an earlier endpoint's message survives, and without one the
    // general kNoFeed text is reported.
    if (response.status < 200 || response.status > 299) continue;
    // The body is measured here as well, so the limit also holds when the fetcher does not set its
    // flag.
    if (response.oversized || response.body.size() > kMaxFeedBytes) {
      last_error = std::string(kNoFeed);
      continue;
    }
    bool too_deep = false;
    auto doc = parse_feed_document(response.body, &too_deep);
    if (!doc) {
      last_error = too_deep ? std::string(kNoFeed) : "the update feed is not valid JSON";
      continue;
    }
    auto feed = read_update_feed(*doc);
    if (!feed.ok()) {
      last_error = feed.error;
      continue;
    }
    found.emplace(std::move(*doc), std::move(*feed.value));
    break;
  }
  // Reached without a feed only when every endpoint failed; the message is that of the last
  // endpoint that recorded one.
  if (!found) return R::failure(last_error.empty() ? std::string(kNoFeed) : last_error);
  auto& [doc, feed] = *found;

  UpdateOffer offer;
  // Stands before the version comparison, so an invalid date is an error even when the feed offers
  // nothing newer.
  if (feed.pub_date) {
    const auto date = parse_rfc3339(*feed.pub_date);
    if (!date.ok()) return R::failure("invalid value for `pub_date`: " + date.error);
    offer.date = date.value->to_string();
  }
  // Equal and older versions both end here, so a feed cannot offer a downgrade.
  if (compare_versions(feed.version, running) <= 0) return R::success(std::nullopt);

  if (feed.platforms) {
    const auto keys = platform_keys(platform);
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const std::string& k) { return feed.platforms->contains(k); });
    if (key == keys.end()) {
      std::string list = "[";
      // The opening bracket makes the size 1 on the first round, so the comma appears only from
      // the second key on.
      for (const auto& k : keys) list += (list.size() > 1 ? ", \"" : "\"") + k + "\"";
      return R::failure("None of the fallback platforms `" + list +
                        "]` were found in the response `platforms` object");
    }
    const auto& entry = feed.platforms->at(*key);
    offer.url = entry.url;
    offer.signature = entry.signature;
  } else {
    if (!feed.url) return R::failure("the `url` field was not set on the updater response");
    if (!feed.signature) return R::failure("the `signature` field was not set on the updater response");
    offer.url = *feed.url;
    offer.signature = *feed.signature;
  }
  // The feed's own spelling is kept, including a leading "v"; same_version parses both sides and
  // so tolerates it.
  offer.version = feed.version_text;
  offer.notes = feed.notes;
  // The feed holds its own copies of the texts, so moving the document out does not disturb them.
  offer.raw = std::move(doc);
  return R::success(std::move(offer));
}

}  // namespace velmor
