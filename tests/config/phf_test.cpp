/*
 * Pins the perfect hash index and the 128-bit SipHash-1-3 to results known from elsewhere. The
 * index gives each of n keys its own position below n: a key is hashed with the seed, and the
 * displacement pairs turn that hash into the position. Lookup and generation are checked against a
 * reference index, then by a round trip over 200 other keys, and the hash is compared with
 * openssl's.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support.hpp"
#include "velmor/phf.hpp"

namespace {

using velmor::PhfDisplacement;

// A reference build of the interface: its 27 keys in stored order, the seed
// its index was made with, and the displacement pairs that came out.
const std::vector<std::string_view> kReferenceKeys = {
    "/icons/icon-512.png",         "/index.html",
    "/licenses.html",              "/assets/stats-n1t7KSKu.css",
    "/icons/maskable-512.png",     "/privacy.html",
    "/assets/xlsx-BmE8K960.js",    "/icons/icon-48.png",
    "/favicon.ico",                "/icons/icon-32.png",
    "/assets/dist-js-BKcMAwSg.js", "/icons/apple-touch-icon.png",
    "/assets/main-Dtd3dLqN.css",   "/assets/tabs-Am8dzAku.css",
    "/about.html",                 "/favicon.svg",
    "/third-party-licenses.txt",   "/manifest.webmanifest",
    "/icons/icon-192.png",         "/assets/vanilla-picker-WtgP2FVK.js",
    "/blog-shell.html",            "/assets/stats-CXhm9bje.js",
    "/assets/desktop-CggCTWYL.js", "/assets/page-JpEm40fh.css",
    "/assets/tabs-D8eOBwBy.js",    "/assets/page-BOhWJPkw.js",
    "/assets/main-XrmkC8kX.js"};
constexpr std::uint64_t kReferenceSeed = 0xddf9d5f325be6450ULL;
const std::vector<PhfDisplacement> kReferencePairs = {{1, 1},   {0, 0}, {13, 2},
                                                      {18, 26}, {0, 0}, {1, 12}};

TEST(PerfectHash, ReferenceKeysReachTheirStoredPositions) {
  for (std::size_t i = 0; i < kReferenceKeys.size(); ++i) {
    const auto h = velmor::phf_hash(kReferenceSeed, kReferenceKeys[i]);
    EXPECT_EQ(velmor::phf_position(h, kReferencePairs, kReferenceKeys.size()), i)
        << kReferenceKeys[i];
  }
}

TEST(PerfectHash, GeneratorReproducesTheReferenceIndex) {
  const auto index = velmor::phf_try_generate(kReferenceKeys, kReferenceSeed);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->displacements, kReferencePairs);
  // The stored order is the index order: key i sits at position i.
  for (std::size_t pos = 0; pos < index->order.size(); ++pos) EXPECT_EQ(index->order[pos], pos);
}

TEST(PerfectHash, GeneratedIndexIsAPermutationForOtherKeySets) {
  std::vector<std::string> owned;
  for (int i = 0; i < 200; ++i) owned.push_back("/assets/chunk-" + std::to_string(i) + ".js");
  // The views point into owned, so they are taken only after it has stopped growing.
  std::vector<std::string_view> keys(owned.begin(), owned.end());
  const auto index = velmor::phf_generate(keys, 42);
  ASSERT_EQ(index.order.size(), keys.size());
  std::vector<bool> seen(keys.size());
  for (std::size_t pos = 0; pos < keys.size(); ++pos) {
    const std::size_t key = index.order[pos];
    // As many entries as keys, and none seen twice, means every key has exactly one position.
    ASSERT_FALSE(seen[key]);
    seen[key] = true;
    // Looks up with the seed the index reports, not with the 42 passed in.
    EXPECT_EQ(velmor::phf_position(velmor::phf_hash(index.seed, keys[key]), index.displacements,
                                   keys.size()),
              pos);
  }
  // Equal keys hash alike under every seed, so no index could part them; the generator must throw.
  const std::vector<std::string_view> twice = {"/a", "/b", "/a"};
  EXPECT_THROW(velmor::phf_generate(twice, 1), std::invalid_argument);
}

std::string hex_le(const velmor::SipHash128& h) {
  std::string out;
  char buf[3];
  // Lowest byte first: a half of 0x0706050403020100 is written 0001020304050607. The digits are
  // upper case because openssl prints them so and the two texts are compared as they are.
  for (std::uint64_t half : {h.h1, h.h2})
    for (int i = 0; i < 8; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>((half >> (8 * i)) & 0xff));
      out += buf;
    }
  return out;
}

// The key uses the same byte order: k0 then k1 give 32 digits for its 16 bytes.
std::string hex_key(std::uint64_t k0, std::uint64_t k1) {
  std::string out;
  char buf[3];
  for (std::uint64_t k : {k0, k1})
    for (int i = 0; i < 8; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>((k >> (8 * i)) & 0xff));
      out += buf;
    }
  return out;
}

// openssl is an independent SipHash-1-3-128: its digest is h1 then h2, each
// little-endian.
TEST(SipHash, AgreesWithOpenssl) {
  struct Case {
    std::uint64_t k0, k1;
    std::string input;
  };
  // SipHash works on blocks of 8 bytes; /index.html has 11, one whole block and three bytes over.
  const std::vector<Case> cases = {
      {0, kReferenceSeed, "/index.html"},
      {0, kReferenceSeed, ""},
      {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, "seven.."},   // 7 bytes
      {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, "eight..."},  // one whole block
      {123, 456, std::string("\x00\xff binary \x80 and a longer tail", 31)},
  };
  velmor_test::TempDir dir;
  for (const Case& c : cases) {
    const auto file = dir.path() / "input";
    // The input goes through a file because a program argument would end at its first null byte.
    velmor_test::write_file(file, c.input);
    // openssl computes SipHash-2-4 unless the round counts are given.
    const auto out = velmor_test::run_program(
        {"openssl", "mac", "-macopt", "hexkey:" + hex_key(c.k0, c.k1), "-macopt", "size:16",
         "-macopt", "c-rounds:1", "-macopt", "d-rounds:3", "-in", file.string(), "SIPHASH"});
    ASSERT_TRUE(out.has_value()) << "openssl mac failed";
    std::string expected = *out;
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
      expected.pop_back();
    EXPECT_EQ(hex_le(velmor::siphash13_128(c.k0, c.k1, c.input)), expected)
        << "input of " << c.input.size() << " bytes";
  }
}

}  // namespace
