/*
 * Decides whether an update package may be installed, from a minisign public key and signature
 * that each arrive as base64 of a whole text file. Both parsers decode the file, split it into
 * lines, decode the fixed-size lines and copy fields out by offset. verify_update_package then
 * compares key ids, checks the signature over the package and the global signature over the
 * comment, and only afterwards compares versions. Failures travel as texts, and an empty optional
 * from verify_update_package means acceptance.
 */
#include "velmor/minisign.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "velmor/base64.hpp"
#include "velmor/update_feed.hpp"

namespace velmor {
namespace {

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
constexpr std::string_view kOtherKey = "The signature was created with a different key than the one provided";
constexpr std::string_view kVerificationFailed = "The signature verification failed";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two algorithm bytes, the key id from offset 2 and 32 key bytes from offset 10: 10 + 32 = 42.
constexpr std::size_t kPublicKeyBytes = 42;
// The same ten leading bytes, then a 64-byte signature: 10 + 64 = 74.
constexpr std::size_t kSignatureBytes = 74;
constexpr std::size_t kGlobalSignatureBytes = 64;

/// The lines of a text as minisign writes them: "\n" or "\r\n" ends a line,
/// and a final line end opens no further line.
std::vector<std::string> lines_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (const auto b : bytes) {
    if (b != '\n') {
      current += static_cast<char>(b);
      continue;
    }
    if (!current.empty() && current.back() == '\r') current.pop_back();
    lines.push_back(std::move(current));
    // The move above leaves the string in an unspecified state, so it is emptied before the next
    // line is collected.
    current.clear();
  }
  // Text after the last line end still counts, so "a\nb" and "a\nb\n" both give two lines.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

Outcome<std::vector<std::uint8_t>> decode_sized(std::string_view text, std::size_t size) {
  auto decoded = decode_base64(text);
  // The exact size is what keeps the unchecked offsets in is_ed_algorithm and copy_into within
  // bounds.
  if (decoded.ok() && decoded.value->size() != size)
    return Outcome<std::vector<std::uint8_t>>::failure(std::string(kInvalidEncoding));
  return decoded;
}

// Needs at least two bytes. Both callers pass buffers whose size decode_sized has already checked.
bool is_ed_algorithm(const std::vector<std::uint8_t>& b) { return b[0] == 'E' && (b[1] == 'd' || b[1] == 'D'); }

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// False covers a failed OpenSSL setup as well as a wrong signature, so an error can never count as
// a match.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& sig,
                    std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL also supports it
  // only through the one-shot EVP_DigestVerify.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // The result can be negative on errors, so it is compared with 1 and not just tested for being
  // nonzero.
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 64> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1 ||
      length != digest.size())
    return std::nullopt;
  return digest;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t at) {
  // There is no bounds check: `from` must hold at least at + N bytes.
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), N, to.begin());
}

// Parsed comparison lets "v1.2.3" match "1.2.3". If either text is not a version, the two must be
// identical.
bool same_version(std::string_view signed_text, std::string_view announced) {
  const auto a = parse_feed_version(signed_text), b = parse_feed_version(announced);
  if (a && b) return *a == *b;
  return signed_text == announced;
}

}  // namespace

Outcome<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  using R = Outcome<MinisignPublicKey>;
  const auto file = decode_base64(base64_file);
  if (!file.ok()) return R::failure(file.error);
  const auto lines = lines_of(*file.value);
  // The key is on the second line; the comment line before it is not examined.
  if (lines.size() < 2) return R::failure(std::string(kInvalidEncoding));
  const auto bytes = decode_sized(lines[1], kPublicKeyBytes);
  if (!bytes.ok()) return R::failure(bytes.error);
  if (!is_ed_algorithm(*bytes.value)) return R::failure(std::string(kUnsupportedAlgorithm));
  MinisignPublicKey key;
  copy_into(key.key_id, *bytes.value, 2);
  copy_into(key.key, *bytes.value, 10);
  return R::success(key);
}

Outcome<MinisignSignature> parse_minisign_signature(std::string_view base64_file) {
  using R = Outcome<MinisignSignature>;
  const auto file = decode_base64(base64_file);
  if (!file.ok()) return R::failure(file.error);
  const auto lines = lines_of(*file.value);
  if (lines.size() < 4) return R::failure(std::string(kInvalidEncoding));
  const auto sig = decode_sized(lines[1], kSignatureBytes);
  if (!sig.ok()) return R::failure(sig.error);
  const auto& b = *sig.value;
  if (!is_ed_algorithm(b)) return R::failure(std::string(kUnsupportedAlgorithm));
  if (!lines[2].starts_with(kTrustedPrefix)) return R::failure(std::string(kInvalidEncoding));
  const auto global = decode_sized(lines[3], kGlobalSignatureBytes);
  if (!global.ok()) return R::failure(global.error);

  MinisignSignature out;
  // 'D' marks a signature over the BLAKE2b-512 digest of the package, 'd' one over the package
  // bytes themselves.
  out.prehashed = b[1] == 'D';
  copy_into(out.key_id, b, 2);
  copy_into(out.signature, b, 10);
  out.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  copy_into(out.global_signature, *global.value, 0);
  return R::success(std::move(out));
}

// Fields are separated by tabs and the first match wins: "file:a\tversion:1.2.0" yields "1.2.0".
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  for (std::size_t start = 0; start <= trusted_comment.size();) {
    // Without another tab, find returns npos and min turns it into the text's size; start then
    // becomes size + 1 and the loop ends.
    const auto end = std::min(trusted_comment.find('\t', start), trusted_comment.size());
    const auto field = trusted_comment.substr(start, end - start);
    if (field.starts_with(kField)) return std::string(field.substr(kField.size()));
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> verify_update_package(std::string_view public_key_base64,
                                                 std::string_view signature_base64,
                                                 std::span<const std::uint8_t> package,
                                                 std::string_view announced_version) {
  const auto key = parse_minisign_public_key(public_key_base64);
  if (!key.ok()) return key.error;
  const auto sig = parse_minisign_signature(signature_base64);
  if (!sig.ok()) return sig.error;
  // This only gives a clearer message for a mismatched key. Equal ids prove nothing; the signature
  // checks below do that.
  if (sig.value->key_id != key.value->key_id) return std::string(kOtherKey);

  // Declared outside the branch because signed_bytes points into it until the verification is
  // done.
  std::optional<std::array<std::uint8_t, 64>> digest;
  if (sig.value->prehashed) {
    digest = blake2b512(package);
    if (!digest) return std::string(kVerificationFailed);
  }
  const std::span<const std::uint8_t> signed_bytes = digest ? std::span<const std::uint8_t>(*digest) : package;
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // which ties the comment to this very package signature.
  std::vector<std::uint8_t> global_message(sig.value->signature.begin(), sig.value->signature.end());
  global_message.insert(global_message.end(), sig.value->trusted_comment.begin(),
                        sig.value->trusted_comment.end());
  if (!ed25519_verify(key.value->key, sig.value->signature, signed_bytes) ||
      !ed25519_verify(key.value->key, sig.value->global_signature, global_message))
    return std::string(kVerificationFailed);

  // Only now is the trusted comment trusted.
  if (const auto version = signed_version(sig.value->trusted_comment);
      version && !same_version(*version, announced_version))
    return "The update was signed for version " + *version + " but the update endpoint announced version " +
           std::string(announced_version) +
           ". The endpoint response may have been tampered with to force installing a different release.";
  return std::nullopt;
}

}  // namespace velmor
