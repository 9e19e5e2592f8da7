/*
 * Checks how an update feed is read and judged, from its parts (Base64, versions, dates, platform
 * keys, endpoint addresses) up to check_for_update as a whole. No network is used: FakeEndpoints
 * hands out prepared responses in order through the fetcher it makes and notes each address asked
 * for. Most tests walk a table of inputs with the exact result or error text expected, so a
 * changed wording fails here too. The checks of whole feeds share one running version, 1.3.1.
 */
#include <gtest/gtest.h>

#include <deque>

#include "velmor/base64.hpp"
#include "velmor/update_feed.hpp"

namespace {

using velmor::SemVer;

TEST(Base64, StrictDecoding) {
  struct Case {
    std::string_view text;
    std::string_view bytes_or_error;
    bool ok;
  };
  // Errors give the character code and its offset from 0: in Zm9v! the exclamation mark is 33 at
  // offset 4. Five symbols leave one over, whose 6 bits cannot fill a byte. Unused low bits of the
  // last symbol must be zero, so that each byte string has one spelling: g stands for 100000 and
  // passes in Zg==, h for 100001 and is refused; likewise 8 (111100) passes in Zm8= and 9 (111101)
  // does not in Zm9=.
  const Case cases[] = {
      {"", "", true},
      {"Zg==", "f", true},
      {"Zm8=", "fo", true},
      {"Zm9vYmFy", "foobar", true},
      {"Zm9v!", "Invalid symbol 33, offset 4.", false},
      {"Zm9v\n", "Invalid symbol 10, offset 4.", false},
      {"Zg==Zg==", "Invalid symbol 61, offset 2.", false},
      {"Zm=v", "Invalid symbol 61, offset 2.", false},
      {"Z===", "Invalid symbol 61, offset 1.", false},
      {"Zg=", "Invalid padding", false},
      {"Zg", "Invalid padding", false},
      {"Zm9=Zg", "Invalid symbol 61, offset 3.", false},
      {"Zm9vZ", "Invalid input length: 5", false},
      {"Zh==", "Invalid last symbol 104, offset 1.", false},
      {"Zm9=", "Invalid last symbol 57, offset 2.", false},
  };
  for (const auto& c : cases) {
    const auto r = velmor::decode_base64(c.text);
    // Stops here on a mismatch, because the branch below reads the value.
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::string(r.value->begin(), r.value->end()), c.bytes_or_error) << c.text;
    } else {
      EXPECT_EQ(r.error, c.bytes_or_error) << c.text;
    }
  }
}

TEST(UpdateVersions, FeedVersionsAndTheirOrder) {
  EXPECT_EQ(velmor::parse_feed_version("vv1.4.0"), (SemVer{1, 4, 0, "", ""}));
  // In turn: a missing third number, nothing after the v, an empty pre-release, a number with a
  // leading zero, an empty part between dots, a second plus sign, and a letter outside ASCII.
  for (const char* bad : {"1.4", "v", "1.4.0-", "1.4.0-01", "1.4.0-a..b", "1.4.0+a+b", "1.4.0-ä"})
    EXPECT_FALSE(velmor::parse_feed_version(bad)) << bad;

  // Each row: lower, higher.
  const std::pair<const char*, const char*> ascending[] = {
      {"1.3.1", "1.3.2"},          {"1.3.1", "1.4.0"},          {"1.9.9", "1.10.0"},
      {"1.3.1-beta.1", "1.3.1"},   {"1.3.1", "1.3.2-beta.1"},   {"1.3.1", "1.3.1+2"},
      {"1.3.1-alpha", "1.3.1-alpha.1"}, {"1.3.1-alpha.1", "1.3.1-alpha.beta"},
      {"1.3.1-beta.2", "1.3.1-beta.11"}, {"1.3.1-beta", "1.3.1-rc"},
      {"1.3.1+2", "1.3.1+10"},     {"1.3.1+9", "1.3.1+a"},      {"1.3.1-rc+9", "1.3.1"},
      {"1.3.1-1", "1.3.1-a"},      {"1.3.1-99999999999999999999", "1.3.1-100000000000000000000"},
  };
  // Build metadata takes part in the order here, although semantic versioning ignores it: 1.3.1
  // comes before 1.3.1+2, and +2 before +10 because digits compare as numbers. The pre-release is
  // weighed first, so 1.3.1-rc+9 stays below 1.3.1. The last row has numbers of 20 and 21 digits,
  // both too large for 64 bits, so the comparison must not go through an integer type.
  for (const auto& [low, high] : ascending) {
    const auto a = *velmor::parse_feed_version(low), b = *velmor::parse_feed_version(high);
    EXPECT_TRUE(velmor::compare_versions(a, b) < 0) << low << " < " << high;
    // The swapped call catches a comparison that answers the same in both directions.
    EXPECT_TRUE(velmor::compare_versions(b, a) > 0) << high << " > " << low;
  }
  EXPECT_TRUE(velmor::compare_versions(*velmor::parse_feed_version("v1.3.1+b.1"),
                                       *velmor::parse_feed_version("1.3.1+b.1")) == 0);
}

TEST(UpdateFeedDates, Rfc3339) {
  // The output is a normal form: t and z become capitals, closing zeros of the fraction go (.500
  // becomes .5, .000 vanishes), and +00:00 becomes Z, while other offsets stay. Second 60 passes
  // only where UTC reads 23:59:60; 00:59:60+01:00 is that same moment an hour ahead.
  const std::pair<const char*, const char*> good[] = {
      {"2026-02-28T10:00:00Z", "2026-02-28T10:00:00Z"},
      {"2024-02-29t23:59:59.500z", "2024-02-29T23:59:59.5Z"},
      {"2026-01-02T03:04:05.000+00:00", "2026-01-02T03:04:05Z"},
      {"2026-01-02T03:04:05-05:30", "2026-01-02T03:04:05-05:30"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
      {"2017-01-01T00:59:60+01:00", "2017-01-01T00:59:60+01:00"},
  };
  for (const auto& [in, out] : good) {
    const auto t = velmor::parse_rfc3339(in);
    ASSERT_TRUE(t.ok()) << in << ": " << t.error;
    EXPECT_EQ(t.value->to_string(), out);
  }
  // Each row breaks one rule. 2026 is no leap year, so its 29 February is refused where that of
  // 2024 passes above, and second 60 at 10:00 UTC cannot be a leap second.
  const std::pair<const char*, const char*> bad[] = {
      {"2026-02-29T10:00:00Z", "the day 29 is not a day of that month"},
      {"2026-13-01T10:00:00Z", "the month must be from 01 to 12"},
      {"2026-1-01T10:00:00Z", "the date must have the form YYYY-MM-DD"},
      {"2026-01-01 10:00:00Z", "a \"T\" must separate the date and the time"},
      {"2026-01-01T24:00:00Z", "the hour must be from 00 to 23"},
      {"2026-01-01T10:60:00Z", "the minute must be from 00 to 59"},
      {"2026-01-01T10:00:60Z", "the second must be from 00 to 59"},
      {"2026-01-01T10:00:00.Z", "a fraction of a second needs at least one digit"},
      {"2026-01-01T10:00:00", "the time zone must be \"Z\" or an offset ±hh:mm"},
      {"2026-01-01T10:00:00+0100", "the time zone must be \"Z\" or an offset ±hh:mm"},
      {"2026-01-01T10:00:00+24:00", "the offset must be at most 23:59"},
      {"2026-01-01T10:00:00Z ", "unexpected text after the time zone"},
  };
  for (const auto& [in, error] : bad) EXPECT_EQ(velmor::parse_rfc3339(in).error, error) << in;
}

TEST(UpdateFeedPlatforms, KeysAndEndpointVariables) {
  const velmor::PlatformSpec linux_nsis{"linux", "x86_64", "nsis"};
  const velmor::PlatformSpec windows_nsis{"windows", "x86_64", "nsis"};
  const velmor::PlatformSpec unmarked{"linux", "x86_64", std::nullopt};
  // The order matters: the key with the bundle mark comes first and is preferred when a feed has
  // both.
  EXPECT_EQ(velmor::platform_keys(linux_nsis), (std::vector<std::string>{"linux-x86_64-nsis", "linux-x86_64"}));
  EXPECT_EQ(velmor::platform_keys(windows_nsis),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(velmor::platform_keys(unmarked), (std::vector<std::string>{"linux-x86_64"}));
  // The last key is the plain one with or without a bundle mark, so this holds on whatever
  // platform runs the test.
  EXPECT_EQ(velmor::platform_keys(velmor::this_platform()).back(),
            velmor::this_platform().target + "-" + velmor::this_platform().arch);

  // Placeholders are found with plain braces and with percent-encoded ones (%7B%7B). The plus sign
  // of the version is written %2B, since a bare one in a query is often read as a space.
  EXPECT_EQ(velmor::substitute_endpoint(
                "https://u.example/{{target}}/{{arch}}/%7B%7Bbundle_type%7D%7D?v=%7B%7Bcurrent_version%7D%7D&w={{current_version}}",
                "1.3.1-rc+b", linux_nsis),
            "https://u.example/linux/x86_64/nsis?v=1.3.1-rc%2Bb&w=1.3.1-rc%2Bb");
  EXPECT_EQ(velmor::substitute_endpoint("https://u.example/{{bundle_type}}", "1.3.1", unmarked),
            "https://u.example/unknown");
  EXPECT_EQ(velmor::substitute_endpoint("https://u.example/download/latest.json", "1.3.1", linux_nsis),
            "https://u.example/download/latest.json");
}

// An endpoint that answers from a list and remembers what was asked.
struct FakeEndpoints {
  std::deque<velmor::FeedResponse> answers;
  std::vector<std::string> asked;
  velmor::FeedFetcher fetcher() {
    // The lambda keeps a pointer to this object, so the object must outlive the fetcher.
    return [this](const std::string& url) {
      asked.push_back(url);
      // Copied before pop_front destroys the original. There must be an answer for every request,
      // as front() on an empty deque is undefined.
      auto r = answers.front();
      answers.pop_front();
      return r;
    };
  }
};

// The members are the transport error (empty when the request got through), the HTTP status and
// the body.
velmor::FeedResponse ok(const nlohmann::json& body) { return {{}, 200, body.dump()}; }

const SemVer kRunning{1, 3, 1, "", ""};
const velmor::PlatformSpec kLinux{"linux", "x86_64", "nsis"};
const std::vector<std::string> kOneEndpoint = {"https://u.example/download/latest.json"};

TEST(UpdateCheck, OffersOnlyANewerVersionWithItsPackage) {
  const nlohmann::json package = {{"url", "https://u.example/pkg"}, {"signature", "c2ln"}};
  struct Case {
    nlohmann::json feed;
    std::optional<std::string> url;  ///< offered package, or no update
  };
  // Against the running 1.3.1, the same version and its beta offer nothing, while 1.3.1+2 counts
  // as newer by its build metadata. A feed without version is read by its name member.
  const Case cases[] = {
      {{{"version", "v1.4.0"}, {"url", "https://u.example/top"}, {"signature", "c2ln"}}, "https://u.example/top"},
      {{{"name", "1.3.2"}, {"url", "https://u.example/top"}, {"signature", "c2ln"}}, "https://u.example/top"},
      {{{"version", "1.3.1"}, {"url", "https://u.example/top"}, {"signature", "c2ln"}}, std::nullopt},
      {{{"version", "1.3.1-beta.1"}, {"url", "https://u.example/top"}, {"signature", "c2ln"}}, std::nullopt},
      {{{"version", "1.3.1+2"}, {"url", "https://u.example/top"}, {"signature", "c2ln"}}, "https://u.example/top"},
      // "platforms" wins over the top-level members, the marked key over the plain one.
      {{{"version", "1.4.0"},
        {"url", "https://u.example/top"},
        {"signature", "c2ln"},
        {"platforms",
         {{"linux-x86_64", {{"url", "https://u.example/plain"}, {"signature", "c2ln"}}},
          {"linux-x86_64-nsis", {{"url", "https://u.example/marked"}, {"signature", "c2ln"}}}}}},
       "https://u.example/marked"},
      {{{"version", "1.4.0"}, {"platforms", {{"linux-x86_64", package}}}}, "https://u.example/pkg"},
      // An older version is no update even when its package is missing.
      {{{"version", "1.0.0"}, {"platforms", {{"windows-x86_64", package}}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeEndpoints ep{{ok(c.feed)}, {}};
    const auto r = velmor::check_for_update(kOneEndpoint, ep.fetcher(), kRunning, kLinux);
    ASSERT_TRUE(r.ok()) << c.feed << ": " << r.error;
    // The result has two layers: the outer one says whether the check worked, the inner one
    // whether there is an update.
    ASSERT_EQ(r.value->has_value(), c.url.has_value()) << c.feed;
    if (c.url) {
      EXPECT_EQ((*r.value)->url, *c.url);
      // The version is kept as the feed wrote it, so v1.4.0 keeps its v.
      EXPECT_EQ((*r.value)->version, c.feed.value("version", c.feed.value("name", "")));
      EXPECT_EQ((*r.value)->raw, c.feed);
    }
  }
}

TEST(UpdateCheck, RecordCarriesNotesAndTheDateWrittenAgain) {
  FakeEndpoints ep{{ok({{"version", "1.4.0"},
                        {"notes", "<b>new</b>"},
                        {"pub_date", "2026-03-01T12:00:00.000+00:00"},
                        {"url", "https://u.example/pkg"},
                        {"signature", "c2ln"}})},
                   {}};
  const auto r = velmor::check_for_update(kOneEndpoint, ep.fetcher(), kRunning, kLinux);
  ASSERT_TRUE(r.ok() && r.value->has_value()) << r.error;
  EXPECT_EQ((*r.value)->notes, "<b>new</b>");
  // Shows that the date passes through parse_rfc3339 and is written in its normal form.
  EXPECT_EQ((*r.value)->date, "2026-03-01T12:00:00Z");
  EXPECT_EQ((*r.value)->signature, "c2ln");
  EXPECT_EQ(ep.asked, kOneEndpoint);
}

TEST(UpdateCheck, FailureTexts) {
  const nlohmann::json package = {{"url", "https://u.example/pkg"}, {"signature", "c2ln"}};
  // Rows name what the feed lacks or has wrong. The one with version 1.4 has no package either and
  // still reports the version, so that is judged first; the pub_date row shows the date parser's
  // text carried inside the feed's own.
  const std::pair<nlohmann::json, const char*> cases[] = {
      {{{"version", "1.4.0"}, {"platforms", {{"windows-x86_64", package}}}},
       "None of the fallback platforms `[\"linux-x86_64-nsis\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
      {{{"version", "1.4.0"}, {"signature", "c2ln"}}, "the `url` field was not set on the updater response"},
      {{{"version", "1.4.0"}, {"url", "https://u.example/pkg"}}, "the `signature` field was not set on the updater response"},
      {{{"version", "1.4.0"}, {"pub_date", "yesterday"}, {"url", "https://u.example/pkg"}, {"signature", "c2ln"}},
       "invalid value for `pub_date`: the date must have the form YYYY-MM-DD"},
      {{{"version", "1.4"}}, "the update feed's `version` is not a semantic version: 1.4"},
      {{{"notes", "x"}}, "the update feed has no `version`"},
      {{{"version", 14}}, "the update feed's `version` is not a text"},
      {{{"version", "1.4.0"}, {"url", "pkg.exe"}, {"signature", "c2ln"}},
       "the update feed's `url` is not an absolute URL: pkg.exe"},
      {{{"version", "1.4.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://u.example/pkg"}}}}}},
       "the update feed's platform `linux-x86_64` needs the texts `url` and `signature`"},
      {nlohmann::json::array(), "the update feed is not a JSON object"},
  };
  for (const auto& [feed, error] : cases) {
    FakeEndpoints ep{{ok(feed)}, {}};
    EXPECT_EQ(velmor::check_for_update(kOneEndpoint, ep.fetcher(), kRunning, kLinux).error, error) << feed;
  }
  // The Windows build names its own keys.
  FakeEndpoints win{{ok({{"version", "1.4.0"}, {"platforms", {{"linux-x86_64", package}}}})}, {}};
  // The same kind of entry that serves kLinux is not taken for another system.
  EXPECT_EQ(velmor::check_for_update(kOneEndpoint, win.fetcher(), kRunning, {"windows", "x86_64", "nsis"}).error,
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
            "response `platforms` object");
}

// A feed whose member "extra" holds `levels` arrays inside one another, the
// innermost holding `inner`; the document itself is one more level.
std::string nested_feed(int levels, std::string_view inner = "0") {
  // For example, two levels end in [[0]]}, which with the document's own brace is a depth of
  // three.
  return R"({"version": "1.4.0", "url": "https://u.example/pkg", "signature": "c2ln", "extra": )" +
         std::string(static_cast<size_t>(levels), '[') + std::string(inner) +
         std::string(static_cast<size_t>(levels), ']') + "}";
}

TEST(UpdateCheck, AFeedAboveTheBoundIsRefusedBeforeItIsRead) {
  const std::string feed = R"({"version": "1.4.0", "url": "https://u.example/pkg", "signature": "c2ln"})";
  // Spaces after the closing brace leave the JSON valid, so size alone decides: exactly
  // kMaxFeedBytes passes and one space more does not.
  const std::string at_bound = feed + std::string(velmor::kMaxFeedBytes - feed.size(), ' ');
  FakeEndpoints within{{{{}, 200, at_bound}}, {}};
  EXPECT_TRUE(velmor::check_for_update(kOneEndpoint, within.fetcher(), kRunning, kLinux).ok());
  // The second response has an empty body and only its last member set, which must be enough for
  // the refusal.
  for (const velmor::FeedResponse& response : {velmor::FeedResponse{{}, 200, at_bound + " "},
                                               velmor::FeedResponse{{}, 200, {}, true}}) {
    FakeEndpoints above{{response}, {}};
    EXPECT_EQ(velmor::check_for_update(kOneEndpoint, above.fetcher(), kRunning, kLinux).error,
              "Could not fetch a valid release JSON from the remote");
  }
}

TEST(UpdateCheck, FeedsNestedTooDeepAreRefusedWithoutRecursing) {
  const int bound = velmor::kMaxFeedNestingDepth;
  struct Case {
    const char* name;
    std::string body;
    bool offered;
  };
  // bound - 1 arrays plus the document make exactly the bound. Brackets inside a text would add
  // eight levels if they were counted, so the scan must know where texts begin and end. The broken
  // row never closes its arrays, yet must give the same error as the deep ones and not the one for
  // invalid JSON: depth is judged first.
  const Case cases[] = {
      {"at the bound", nested_feed(bound - 1), true},
      {"brackets inside a text do not nest", nested_feed(bound - 1, R"("[[[[{{{{")"), true},
      {"one level past the bound", nested_feed(bound), false},
      {"sixty thousand levels", nested_feed(60000), false},
      {"deep and broken", std::string(60000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEndpoints ep{{{{}, 200, c.body}}, {}};
    const auto r = velmor::check_for_update(kOneEndpoint, ep.fetcher(), kRunning, kLinux);
    if (c.offered) {
      ASSERT_TRUE(r.ok()) << r.error;
      ASSERT_TRUE(r.value->has_value());
      // What the page receives is written out whole.
      EXPECT_EQ(nlohmann::json::parse((**r.value).raw.dump()), (**r.value).raw);
    } else {
      EXPECT_EQ(r.error, "Could not fetch a valid release JSON from the remote");
    }
  }
  bool too_deep = false;
  EXPECT_EQ(velmor::parse_feed_document(std::string(100000, '['), &too_deep), std::nullopt);
  EXPECT_TRUE(too_deep);
  // too_deep is still true from the call above, so this also shows that each call sets it afresh.
  EXPECT_EQ(velmor::parse_feed_document("{\"a\": [1, {\"b\": null}]}", &too_deep),
            nlohmann::json({{"a", {1, {{"b", nullptr}}}}}));
  EXPECT_FALSE(too_deep);
}

TEST(UpdateCheck, EndpointAnswers) {
  const auto feed = ok({{"version", "1.4.0"}, {"url", "https://u.example/pkg"}, {"signature", "c2ln"}});
  const std::vector<std::string> two = {"https://a.example/f.json", "https://b.example/f.json"};
  {
    SCOPED_TRACE("204 is no update at once, whatever the body");
    // Only one answer is queued for two endpoints; the check must stop after the first.
    FakeEndpoints ep{{{{}, 204, "not json"}}, {}};
    const auto r = velmor::check_for_update(two, ep.fetcher(), kRunning, kLinux);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.value->has_value());
    EXPECT_EQ(ep.asked.size(), 1u);
  }
  {
    SCOPED_TRACE("a status outside 2xx is passed over silently");
    FakeEndpoints ep{{{{}, 404, ""}}, {}};
    EXPECT_EQ(velmor::check_for_update(kOneEndpoint, ep.fetcher(), kRunning, kLinux).error,
              "Could not fetch a valid release JSON from the remote");
    // A failing status moves on to the next endpoint, whose feed then counts.
    FakeEndpoints next{{{{}, 500, ""}, feed}, {}};
    EXPECT_TRUE(velmor::check_for_update(two, next.fetcher(), kRunning, kLinux).ok());
  }
  {
    SCOPED_TRACE("the last remembered error fails the check");
    // Both endpoints fail, the first in transport and the second with broken JSON; the later error
    // replaces the earlier one.
    FakeEndpoints ep{{{"Timeout was reached", 0, ""}, {{}, 200, "{"}}, {}};
    EXPECT_EQ(velmor::check_for_update(two, ep.fetcher(), kRunning, kLinux).error, "the update feed is not valid JSON");
    // An error remembered on the way is dropped once a later endpoint gives a usable feed.
    FakeEndpoints recovered{{{"Timeout was reached", 0, ""}, feed}, {}};
    EXPECT_TRUE(velmor::check_for_update(two, recovered.fetcher(), kRunning, kLinux).ok());
  }
  // One address without https refuses the whole list, even behind a good one.
  EXPECT_EQ(velmor::check_update_endpoints({"https://a.example/f.json", "http://b.example/f.json"}),
            "The configured updater endpoint must use a secure protocol like `https`.");
  // The scheme is compared without regard to case.
  EXPECT_EQ(velmor::check_update_endpoints({"HTTPS://a.example/f.json"}), std::nullopt);
  // Nothing is queued, because an empty list must fail before any request is made.
  FakeEndpoints none{{}, {}};
  EXPECT_EQ(velmor::check_for_update({}, none.fetcher(), kRunning, kLinux).error,
            "Updater does not have any endpoints set.");
}

}  // namespace
