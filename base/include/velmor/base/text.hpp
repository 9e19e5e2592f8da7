#pragma once
// Small text helpers under every other part of the host.

#include <string>
#include <string_view>

namespace velmor {

/// Returns `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD
/// (one per maximal ill-formed subpart), so the text can cross to the page.
std::string to_valid_utf8(std::string_view bytes);

/// True when `bytes` are well-formed UTF-8 (what `to_valid_utf8` keeps as it
/// stands).
bool is_valid_utf8(std::string_view bytes);

/// True when a JSON text (or its UTF-8) opens more than `limit` brackets or
/// braces at once outside its strings. A closing one makes the depth smaller,
/// whatever it closes; the scan stops at the first level past the limit.
bool nests_deeper_than(std::string_view text, int limit);

/// The length of the well-formed UTF-8 sequence that starts at `bytes[i]`,
/// or 0 when none does.
size_t utf8_sequence_length(std::string_view bytes, size_t i);

/// UTF-16 to UTF-8; every unpaired surrogate half becomes U+FFFD (Windows
/// paths and arguments may hold them).
std::string utf16_to_utf8(std::u16string_view text);

/// UTF-8 to UTF-16, through `to_valid_utf8`'s rules for ill-formed bytes.
std::u16string utf8_to_utf16(std::string_view text);

/// Decodes %XX escapes; a malformed escape is kept as it stands.
std::string percent_decode(std::string_view text);

/// ASCII case-insensitive equality (HTTP header names).
bool iequals(std::string_view a, std::string_view b);

}  // namespace velmor
