/*
 * Checks, repairs and converts text, keeping no state between calls. The UTF-8 check, the repair
 * and the public length query all ask sequence_at, so they agree on what is well-formed. The
 * conversion to UTF-16 repairs its input first and then decodes without further checks, while the
 * one to UTF-8 mends unpaired surrogates as it goes. The JSON depth scan, percent decoding and
 * case-insensitive comparison work on single bytes and do not validate UTF-8.
 */
#include "velmor/base/text.hpp"

#include <cstdint>
#include <cstring>

namespace velmor {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the well-formed sequence that starts at s[i], or 0 when none
// does; then `*skip` is the length of its maximal ill-formed subpart. The
// lead byte decides the length and the allowed range of the second byte
// (RFC 3629 table), which excludes overlong forms, surrogates and values above
// U+10FFFF.
size_t sequence_at(std::string_view s, size_t i, size_t* skip) {
  // The caller must ensure i < s.size(), because the lead byte is read unchecked.
  const auto b0 = static_cast<unsigned char>(s[i]);
  *skip = 1;
  if (b0 < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 to FF cannot lead a sequence; skip stays 1.
    return 0;
  }
  size_t j = 1;
  for (; j < len && i + j < s.size(); ++j) {
    const auto b = static_cast<unsigned char>(s[i + j]);
    const unsigned char l = j == 1 ? lo : 0x80;
    const unsigned char h = j == 1 ? hi : 0xBF;
    // E2 82 41 stops here at j = 2, so skip is 2 and the caller resumes at 41, which survives as
    // "A".
    if (b < l || b > h) break;
  }
  *skip = j;
  return j == len ? len : 0;
}
}  // namespace

size_t utf8_sequence_length(std::string_view s, size_t i) {
  size_t skip = 0;
  return i < s.size() ? sequence_at(s, i, &skip) : 0;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t skip = 0;
    const size_t len = sequence_at(s, i, &skip);
    if (len) {
      out.append(s.substr(i, len));
    } else {
      out += kReplacement;
    }
    // skip is at least 1, so the loop advances on any input. ED A0 80 yields three replacements:
    // A0 is out of range after ED, and neither A0 nor 80 can lead.
    i += len ? len : skip;
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Runs of ASCII, the bulk of most documents, are checked 32 bytes at a time.
    while (i + 32 <= n) {
      uint64_t w[4];
      // memcpy allows any alignment. A single top bit set in the 32 bytes ends the fast path, and
      // the byte loop below finds where.
      std::memcpy(w, s.data() + i, sizeof w);
      if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
      i += 32;
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i >= n) break;
    size_t skip = 0;
    const size_t len = sequence_at(s, i, &skip);
    if (!len) return false;
    i += len;
  }
  return true;
}

bool nests_deeper_than(std::string_view text, int limit) {
  // With limit 1, "[[" returns true at the second bracket, while "[][]" falls back to 0 between
  // its pairs and gives false.
  int depth = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      // To the closing quote, stepping over each escaped character.
      for (++i; i < n; ++i) {
        const unsigned char d = static_cast<unsigned char>(text[i]);
        if (d == '"') break;
        // Without this step an escaped quote would end the string early and brackets after it
        // would be counted.
        if (d == '\\') ++i;
      }
    } else if ((c | 0x20) == '{') {
      // '[' and '{' differ only in the bit 0x20, as ']' and '}' do.
      if (++depth > limit) return true;
    } else if ((c | 0x20) == '}') {
      --depth;
    }
  }
  return false;
}

std::string percent_decode(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    // Both digits must lie within the text, so a trailing "%4" is copied unchanged.
    if (t[i] == '%' && i + 2 < t.size()) {
      const int h = hex_value(t[i + 1]);
      const int l = hex_value(t[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        // Together with the loop's ++i this passes the whole escape. Decoded output is not read
        // again: "%2541" becomes "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(t[i]);
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z are folded, whatever the locale; bytes from 0x80 up must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace velmor

namespace velmor {

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
  // The length choice and the s[i + j] reads below have no checks of their own and rely on this
  // repair.
  const std::string s = to_valid_utf8(bytes);
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t j = 1; j < len; ++j) c = (c << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    i += len;
    if (c >= 0x10000) {
      // 0x1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace velmor
