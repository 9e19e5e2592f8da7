// Hash-and-displace perfect hashing over SipHash-1-3-128, shared by the
// asset table generator (build time) and the asset lookup (run time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {

/// The two 64-bit halves of a SipHash-1-3-128 digest, in output order.
struct SipHash128 {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
};

/// SipHash-1-3 in its 128-bit form with the keys (k0, k1).
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1,
                         std::span<const std::uint8_t> data);
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data);

/// A displacement pair (d1, d2) of one bucket.
using PhfDisplacement = std::pair<std::uint32_t, std::uint32_t>;

/// The three values the index derives from a key's hash.
struct PhfHashes {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

/// Hashes a key with the keys (0, seed) and splits the digest into g, f1, f2.
PhfHashes phf_hash(std::uint64_t seed, std::string_view key);

/// Table position of a key: the displacement pair of its bucket applied to
/// its hashes. `displacements` and `table_len` must be non-empty.
std::size_t phf_position(const PhfHashes& hashes,
                         std::span<const PhfDisplacement> displacements,
                         std::size_t table_len);

/// What the generator produced: the displacement pair of each bucket and, for
/// each table position, the index of the key stored there.
struct PhfIndex {
  std::uint64_t seed = 0;
  std::vector<PhfDisplacement> displacements;
  std::vector<std::size_t> order;
};

/// Keys per bucket; the bucket count is the key count divided by this, rounded up.
inline constexpr std::size_t kPhfKeysPerBucket = 5;

/// Tries to build the index for `keys` with one seed; none when some bucket
/// finds no free displacement (try another seed). Keys must be distinct.
std::optional<PhfIndex> phf_try_generate(std::span<const std::string_view> keys,
                                         std::uint64_t seed);

/// Builds the index, starting at `first_seed` and stepping through a fixed
/// sequence of seeds until one succeeds, so a build is reproducible.
/// Throws std::invalid_argument for duplicate keys, std::runtime_error when
/// no seed of the sequence works.
PhfIndex phf_generate(std::span<const std::string_view> keys, std::uint64_t first_seed);

}  // namespace velmor
