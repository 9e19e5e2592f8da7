// Strict Base64 (standard alphabet, canonical padding), as the update
// package's signature and the public key are written.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "velmor/base/outcome.hpp"

namespace velmor {

/// Decodes `text` and refuses anything but canonical Base64: a symbol outside
/// the alphabet, padding anywhere but at the end, missing or extra padding, a
/// last quad of one symbol, or unused bits that are not zero. Offsets in the
/// error texts count bytes of `text` from 0; symbols are given as byte values.
Outcome<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace velmor
