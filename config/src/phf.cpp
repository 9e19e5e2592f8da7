/*
 * Builds a perfect hash table that gives each of n distinct keys its own slot from 0 to n - 1, and
 * finds a key's slot again. phf_generate rejects duplicates and hands seed after seed to
 * phf_try_generate until one works. phf_hash derives three numbers from a key: g picks a bucket,
 * and the bucket's displacement pair turns f1 and f2 into a slot. Building and lookup share
 * displace and must go on computing buckets and slots alike, or stored tables stop matching.
 */
#include "velmor/phf.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace velmor {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();  // one compression round: the "1" of SipHash-1-3
    v0 ^= m;
  }
  void finalize_rounds() {
    round(); round(); round();
  }
};

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  // Starts with the highest byte, so the result is little-endian on every host and `p` needs no
  // alignment.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A seed fails with odds far below one in two for any realistic key count;
// running out means something else is wrong (the keys' hashes collide).
constexpr std::size_t kMaxSeedAttempts = 10000;

// Next seed after a failed attempt: splitmix64, so every build of the same
// keys walks the same seeds and produces the same table.
std::uint64_t next_seed(std::uint64_t s) {
  std::uint64_t z = s + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1,
                         std::span<const std::uint8_t> data) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
             k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  // The 0xee here and before the final rounds, and the 0xdd between the two halves, belong to
  // SipHash's 128-bit output variant.
  s.v1 ^= 0xee;
  const std::size_t n = data.size();
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le64(data.data() + i));
  // The last block carries the length's low byte on top and up to seven leftover bytes below. For
  // ten bytes, data[8] lands at bit 0, data[9] at bit 8 and the value 10 at bit 56. It is
  // compressed even when no bytes are left over.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t i = whole; i < n; ++i)
    last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - whole));
  s.compress(last);
  s.v2 ^= 0xee;
  s.finalize_rounds();
  SipHash128 out;
  out.h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.finalize_rounds();
  out.h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return out;
}

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  return siphash13_128(
      k0, k1, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

PhfHashes phf_hash(std::uint64_t seed, std::string_view key) {
  const SipHash128 h = siphash13_128(0, seed, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

static std::uint32_t displace(const PhfHashes& h, std::uint32_t d1, std::uint32_t d2) {
  // Wraps modulo 2^32 by the unsigned arithmetic.
  return d2 + h.f1 * d1 + h.f2;
}

std::size_t phf_position(const PhfHashes& hashes,
                         std::span<const PhfDisplacement> displacements,
                         std::size_t table_len) {
  // Both sizes are divisors and must not be zero. A key outside the set also gets a position, so a
  // caller has to compare the key stored there.
  const auto& [d1, d2] = displacements[hashes.g % displacements.size()];
  return displace(hashes, d1, d2) % static_cast<std::uint32_t>(table_len);
}

std::optional<PhfIndex> phf_try_generate(std::span<const std::string_view> keys,
                                         std::uint64_t seed) {
  const std::size_t n = keys.size();
  PhfIndex index;
  index.seed = seed;
  if (n == 0) return index;

  std::vector<PhfHashes> hashes;
  hashes.reserve(n);
  for (auto key : keys) hashes.push_back(phf_hash(seed, key));

  // Rounds up: if the constant were 5, 11 keys would need (11 + 4) / 5 = 3 buckets.
  const std::size_t bucket_count = (n + kPhfKeysPerBucket - 1) / kPhfKeysPerBucket;
  struct Bucket {
    std::size_t idx;
    std::vector<std::size_t> keys;
  };
  std::vector<Bucket> buckets(bucket_count);
  for (std::size_t i = 0; i < bucket_count; ++i) buckets[i].idx = i;
  for (std::size_t i = 0; i < n; ++i)
    buckets[hashes[i].g % static_cast<std::uint32_t>(bucket_count)].keys.push_back(i);
  // Fullest buckets first, while they still find free slots; ties keep
  // bucket order so the result does not depend on the sort's whims.
  std::stable_sort(buckets.begin(), buckets.end(), [](const Bucket& a, const Bucket& b) {
    return a.keys.size() > b.keys.size();
  });

  constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  std::vector<std::size_t> map(n, kEmpty);
  // Holds the last attempt that claimed each slot. Raising `generation` voids all earlier claims
  // without clearing the vector, and since it is raised before use, the initial 0 never matches.
  std::vector<std::uint64_t> tried(n, 0);
  std::uint64_t generation = 0;
  index.displacements.assign(bucket_count, {0, 0});
  std::vector<std::pair<std::size_t, std::size_t>> placing;
  const auto len = static_cast<std::uint32_t>(n);

  for (const Bucket& bucket : buckets) {
    bool placed = false;
    // Tries up to n * n pairs for a bucket. An empty bucket fits at once with {0, 0}.
    for (std::uint32_t d1 = 0; d1 < len && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < len && !placed; ++d2) {
        placing.clear();
        ++generation;
        bool fits = true;
        for (std::size_t key : bucket.keys) {
          const std::size_t slot = displace(hashes[key], d1, d2) % len;
          // A slot is refused if an earlier bucket holds it or another key of this bucket has just
          // claimed it.
          if (map[slot] != kEmpty || tried[slot] == generation) {
            fits = false;
            break;
          }
          tried[slot] = generation;
          placing.emplace_back(slot, key);
        }
        if (!fits) continue;
        // Sorting has moved the buckets, so the pair is stored under the original number that
        // lookup computes. The map changes only once the whole bucket fits, so a failed pair
        // leaves nothing to undo.
        index.displacements[bucket.idx] = {d1, d2};
        for (auto [slot, key] : placing) map[slot] = key;
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  // order[slot] is the index of the key in `keys`. With n keys in n different slots, no kEmpty
  // remains.
  index.order = std::move(map);
  return index;
}

PhfIndex phf_generate(std::span<const std::string_view> keys, std::uint64_t first_seed) {
  // Equal keys hash alike under every seed and would collide each time, so they are reported
  // before any seed is tried.
  std::unordered_set<std::string_view> seen;
  for (auto key : keys)
    if (!seen.insert(key).second)
      throw std::invalid_argument("duplicate key in perfect-hash input: " + std::string(key));
  std::uint64_t seed = first_seed;
  for (std::size_t attempt = 0; attempt < kMaxSeedAttempts; ++attempt) {
    if (auto index = phf_try_generate(keys, seed)) return *std::move(index);
    seed = next_seed(seed);
  }
  throw std::runtime_error("no perfect-hash seed found for " + std::to_string(keys.size()) +
                           " keys");
}

}  // namespace velmor
