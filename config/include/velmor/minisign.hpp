// Verification of update packages signed in the minisign format: Ed25519 over
// the package itself ("Ed", legacy) or over its BLAKE2b-512 digest ("ED"),
// and a global signature that binds the trusted comment to that signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velmor/base/outcome.hpp"

namespace velmor {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  ///< "ED": the signature covers the BLAKE2b-512 digest
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  ///< the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

/// Reads the configured key: the Base64 form of a two-line minisign
/// public-key file (comment line, then the key line).
Outcome<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

/// Reads a feed's "signature": the Base64 form of a four-line minisign
/// signature file.
Outcome<MinisignSignature> parse_minisign_signature(std::string_view base64_file);

/// The value of the first tab-separated field of a trusted comment that
/// begins with "version:", if any.
std::optional<std::string> signed_version(std::string_view trusted_comment);

/// The whole check of a downloaded package: key and signature read, key ids
/// equal, both signatures valid, and a signed version (when the trusted
/// comment names one) equal to the one the feed announced. Returns the
/// failure's text, or nothing when the package may be installed.
std::optional<std::string> verify_update_package(std::string_view public_key_base64,
                                                 std::string_view signature_base64,
                                                 std::span<const std::uint8_t> package,
                                                 std::string_view announced_version);

}  // namespace velmor
