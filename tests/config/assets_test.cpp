/*
 * Checks how a request string becomes a served asset: a path is cut out of it, turned into a table
 * key, looked up with fallbacks, decompressed and given a media type. The first test runs against
 * a table generated from the fixture folder, while the corrupt-stream test builds small tables
 * through HandTable so that single streams can be broken. Script digests are recomputed with the
 * openssl program, which must therefore be available to the tests. The last test runs the
 * generator binary and looks at the source it writes.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <map>

#include "support.hpp"
#include "velmor/assets.hpp"

namespace velmor_test {
const velmor::AssetTable& fixture_assets();  // generated from fixtures/web
}

namespace {

using velmor_test::to_text;

constexpr std::string_view kOrigin = "velmor://localhost";

// The path is relative to the fixture web folder and has no leading slash, so callers strip the
// slash from a table key with substr(1).
std::string fixture(const std::string& relative) {
  return velmor_test::read_file(std::string(VELMOR_TEST_FIXTURES) + "/web/" + relative);
}

TEST(AssetServing, RequestsMapToFilesAndTypes) {
  struct Case {
    std::string_view request;
    std::string_view key;
    std::string_view type;
  };
  // Rows whose key differs from the request show the fallbacks: "/about" gains ".html", and a path
  // with no match ends at the start page, still with a result. Parent segments are not resolved:
  // "/assets%2F..%2Fabout.html" would otherwise give "/about.html", but it yields the start page.
  // The webmanifest row finds its own file and still gets the HTML type, as its extension is
  // unknown to the type lookup.
  const std::vector<Case> cases = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"velmor://localhost/", "/index.html", "text/html; charset=utf-8"},
      {"velmor://localhost", "/index.html", "text/html; charset=utf-8"},
      {"/about", "/about.html", "text/html; charset=utf-8"},
      {"/about.html", "/about.html", "text/html; charset=utf-8"},
      {"/assets/main-T3st.js?v=3#top", "/assets/main-T3st.js", "text/javascript; charset=utf-8"},
      {"velmor://localhost/assets/main-T3st.css#x", "/assets/main-T3st.css", "text/css; charset=utf-8"},
      {"/blog/", "/index.html", "text/html; charset=utf-8"},
      {"/about%2Ehtml", "/about.html", "text/html; charset=utf-8"},
      {"/file%20name.txt", "/file name.txt", "text/plain; charset=utf-8"},
      {"/./index.html", "/index.html", "text/html; charset=utf-8"},
      {"/assets/../index.html", "/index.html", "text/html; charset=utf-8"},
      {"/assets%2F..%2Fabout.html", "/index.html", "text/html; charset=utf-8"},
      {"/assets\\main-T3st.js", "/assets/main-T3st.js", "text/javascript; charset=utf-8"},
      {"//icons//icon-8.png", "/icons/icon-8.png", "image/png"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
      {"/manifest.webmanifest", "/manifest.webmanifest", "text/html; charset=utf-8"},
      {"/missing.css", "/index.html", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    const auto r = velmor::serve_asset(velmor_test::fixture_assets(), c.request, kOrigin);
    // Stops the test here on an empty result, since the lines below dereference it.
    ASSERT_TRUE(r.has_value()) << c.request;
    EXPECT_EQ(r->key, c.key) << c.request;
    EXPECT_EQ(r->mime_type, c.type) << c.request;
    EXPECT_EQ(to_text(r->body), fixture(std::string(c.key.substr(1)))) << c.request;
    EXPECT_EQ(r->header_value, kOrigin);
  }
  EXPECT_EQ(velmor::AssetResponse::kHeaderName, "Access-Control-Allow-Origin");
}

TEST(AssetServing, RequestPathCutting) {
  // Escapes that decode to invalid UTF-8 become U+FFFD: the lone FF gives one, and the cut-off
  // pair E2 82 also gives just one. A malformed escape such as "%zz" stays as written. The
  // expected literal for "bad%FFbyte" is split in two because the b of "byte" is a hex digit and
  // would be read as part of the \xBD escape.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"", "index.html"},
      {"/", "index.html"},
      {"?q=1", "index.html"},
      {"/a/b/", "a/b"},
      {"/a//", "a/"},  // only one trailing slash is dropped
      {"/%D0%BF%D1%83%D1%82%D1%8C", "путь"},
      {"/bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
      {"/half%E2%82", "half\xEF\xBF\xBD"},
      {"/not%zzescape", "not%zzescape"},
      {"https://other.example/x/y?z", "x/y"},
  };
  for (const auto& [request, path] : cases)
    EXPECT_EQ(velmor::request_path(request, kOrigin), path) << request;
  // Backslashes become slashes, empty and "." segments vanish and a leading slash is added, but
  // ".." is kept. A key with ".." in it then simply has to match an entry or fall back.
  EXPECT_EQ(velmor::asset_key_of("a\\.\\..\\b//c"), "/a/../b/c");
}

TEST(AssetServing, MediaTypes) {
  const auto bytes = [](std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
  };
  struct Case {
    std::string_view path, body, type;
  };
  // These are bare types; the charset suffix seen in the serving test is not part of this result.
  // A missing extension gives octet-stream, an unknown one gives HTML. The icon signature is
  // passed with an explicit length because it starts with a zero byte, where a plain literal would
  // end at once. "BMP is not a bitmap" shows that the two letters BM alone do not count as a
  // signature.
  const std::vector<Case> cases = {
      {"x.js", "export {}", "text/javascript"},
      {"x.mjs", "export {}", "text/javascript"},
      {"x.json", "{}", "application/json"},
      {"x.jsonld", "{}", "application/ld+json"},
      {"x.csv", "a,b", "text/csv"},
      {"x.less", "a{}", "text/css"},
      {"x.ico", "not really", "image/vnd.microsoft.icon"},
      {"x.rtf", "words", "application/rtf"},
      {"x.bin", "....", "application/octet-stream"},
      {"noextension", "....", "application/octet-stream"},
      {"x.weird", "....", "text/html"},
      {"x.txt", "<!doctype html><p>", "text/html"},  // the signature comes first
      {"x.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"x.xml", "<?xml version=\"1.0\"?><a/>", "text/xml"},
      {"x.js", std::string_view("\x89PNG\r\n\x1A\n....", 12), "image/png"},
      {"x.bin", std::string_view("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
      {"x.txt", "BMP is not a bitmap", "text/plain"},
      {"x.bin", "wOF2....", "font/woff2"},
      {"x.bin", "%PDF-1.7", "application/pdf"},
      {"x.bin", "PK\x03\x04....", "application/zip"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velmor::media_type_for(c.path, bytes(c.body)), c.type) << c.path << " " << c.body;
}

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the capacity of the buffer and comes back as the number of bytes written.
  std::size_t size = out.size();
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  // Cuts off the unused capacity; brotli_decode rejects a stream with even one extra byte behind
  // it.
  out.resize(size);
  return out;
}

// A table built in the test, so one entry can be damaged on purpose.
struct HandTable {
  // Owns the bytes that the entries are built from by pointer, so keys and streams must be
  // complete before entries are made and must not change afterwards. A copied HandTable would
  // still carry stream pointers into the first one.
  std::vector<std::string> keys;
  std::vector<std::vector<std::uint8_t>> streams;
  std::vector<velmor::AssetEntry> entries;
  velmor::PhfIndex index;
  velmor::AssetTable table;

  explicit HandTable(const std::map<std::string, std::vector<std::uint8_t>>& files) {
    for (const auto& [k, v] : files) {
      keys.push_back(k);
      streams.push_back(v);
    }
    // Taken only after the loop: growing keys would move the strings and leave these views
    // dangling.
    std::vector<std::string_view> views(keys.begin(), keys.end());
    index = velmor::phf_generate(views, 7);
    // The index gives the input positions in slot order. Entries have to follow that order, not
    // the sorted order of the map, or a lookup would land on the wrong entry.
    for (std::size_t pos : index.order)
      entries.push_back({keys[pos], streams[pos].data(), streams[pos].size()});
    table = velmor::AssetTable{entries, index.seed, index.displacements, {}};
  }
};

TEST(AssetServing, CorruptStreamFallsThroughToTheNextCandidate) {
  auto broken = compress("<!doctype html><p>about</p>");
  // Half a stream cannot decode, yet its key is still found in the table.
  broken.resize(broken.size() / 2);
  HandTable t({{"/index.html", compress("<!doctype html><p>start</p>")},
               {"/about.html", broken},
               {"/about/index.html", compress("<!doctype html><p>about folder</p>")},
               {"/guide.html", std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}}});
  auto r = velmor::serve_asset(t.table, "/about", kOrigin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->key, "/about/index.html");
  // The stream of "/guide.html" is damaged and there is no "/guide/index.html", so the start page
  // is the last candidate left.
  r = velmor::serve_asset(t.table, "/guide", kOrigin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->key, "/index.html");
  EXPECT_EQ(to_text(r->body), "<!doctype html><p>start</p>");
  EXPECT_EQ(t.table.read("/about.html"), std::nullopt);

  HandTable no_start({{"/a.js", compress("1")}});
  // Without a start page the chain of candidates runs out, and only then is there no response.
  EXPECT_EQ(velmor::serve_asset(no_start.table, "/b", kOrigin), std::nullopt);
}

TEST(AssetTable, BrotliStreamsMustBeCompleteAndAlone) {
  // A run of one letter compresses to a tiny stream, so the decoder has to enlarge its output many
  // times over.
  const std::string big(200000, 'x');
  auto stream = compress(big);
  auto decoded = velmor::brotli_decode(stream);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(to_text(*decoded), big);  // grows past the stored length
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_EQ(velmor::brotli_decode(trailing), std::nullopt);
  EXPECT_EQ(velmor::brotli_decode(std::span(stream).first(stream.size() - 1)), std::nullopt);
  EXPECT_EQ(velmor::brotli_decode({}), std::nullopt);
}

// Hashes the text through files and returns the raw digest in base64. A failed program yields an
// error text in place of the digest, which then shows up in the caller's comparison as a mismatch.
std::string openssl_sha256_base64(const std::string& text) {
  velmor_test::TempDir dir;
  const auto in = dir.path() / "in", digest = dir.path() / "digest";
  velmor_test::write_file(in, text);
  if (!velmor_test::run_program({"openssl", "dgst", "-sha256", "-binary", "-out", digest.string(),
                                 in.string()}))
    return "openssl dgst failed";
  // The -A option keeps the base64 on a single line.
  auto b64 = velmor_test::run_program({"openssl", "base64", "-A", "-in", digest.string()});
  if (!b64) return "openssl base64 failed";
  while (!b64->empty() && b64->back() == '\n') b64->pop_back();
  return *b64;
}

void expect_digests_match_scripts(const velmor::AssetTable& table) {
  std::vector<std::string> expected;
  for (const auto& e : table.entries) {
    if (!e.key.ends_with(".js")) continue;
    const auto plain = table.read(e.key);
    // A failure here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(plain) << e.key;
    expected.push_back("'sha256-" + openssl_sha256_base64(to_text(*plain)) + "'");
  }
  // The table keeps its digests sorted by text, not in entry order, and the comparison below is
  // exact.
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> got(table.script_digests.begin(), table.script_digests.end());
  EXPECT_EQ(got, expected);
  // A SHA-256 digest of 32 bytes takes 44 base64 characters; with the 8 of "'sha256-" and the
  // closing quote that makes 53.
  for (const auto& d : got) EXPECT_EQ(d.size(), 53u);
  EXPECT_EQ(table.digests_for_page("/index.html"), got);
  EXPECT_TRUE(table.inline_script_digests("/index.html").empty());
}

TEST(AssetTable, FixtureTableHoldsEveryFileWithScriptDigests) {
  const auto& table = velmor_test::fixture_assets();
  // This count and the digest count below follow the fixture folder, so adding a file or a script
  // there means changing them.
  EXPECT_EQ(table.entries.size(), 10u);
  for (const auto& e : table.entries) {
    // Compares addresses, which proves that each key hashes to its own slot.
    EXPECT_EQ(table.find(e.key), &e);
    const auto plain = table.read(e.key);
    ASSERT_TRUE(plain) << e.key;
    EXPECT_EQ(to_text(*plain), fixture(std::string(e.key.substr(1)))) << e.key;
  }
  // Keys are case-sensitive and need their leading slash. A perfect hash also sends foreign
  // strings to some slot, so the stored key must be compared.
  EXPECT_EQ(table.find("/INDEX.html"), nullptr);
  EXPECT_EQ(table.find("index.html"), nullptr);
  EXPECT_EQ(table.script_digests.size(), 2u);
  expect_digests_match_scripts(table);
}

TEST(AssetTable, EmbeddedTableServesItsStartPage) {
  const auto& table = velmor::embedded_assets();
  ASSERT_NE(table.find("/index.html"), nullptr);
  expect_digests_match_scripts(table);
  const auto r = velmor::serve_asset(table, "/", kOrigin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mime_type, "text/html; charset=utf-8");
}

TEST(AssetGenerator, RefusesAFolderWithoutAStartPage) {
  velmor_test::TempDir dir;
  velmor_test::write_file(dir.path() / "web" / "app.js", "1");
  // An empty result stands for a failed run, and the failure must not leave an output file behind.
  EXPECT_EQ(velmor_test::run_program({VELMOR_ASSETGEN, "table", (dir.path() / "web").string(),
                                      (dir.path() / "out.cpp").string()}),
            std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.cpp"));
  // The same folder now passes, so the missing start page was the sole reason for the refusal.
  velmor_test::write_file(dir.path() / "web" / "index.html", "<!doctype html>");
  EXPECT_NE(velmor_test::run_program({VELMOR_ASSETGEN, "table", (dir.path() / "web").string(),
                                      (dir.path() / "out.cpp").string(), "--quality", "1"}),
            std::nullopt);
  EXPECT_NE(velmor_test::read_file(dir.path() / "out.cpp").find("\"/app.js\""), std::string::npos);
}

}  // namespace
