/*
 * Checks the conversions between UTF-16 and UTF-8, above all that a surrogate without its partner
 * becomes U+FFFD (EF BF BD) while a proper pair becomes one four-byte character.
 */
#include <gtest/gtest.h>

#include "velmor/host/explorer.hpp"
#include "velmor/shell/windows_text.hpp"
#include "velmor/base/text.hpp"

namespace velmor {
namespace {

TEST(WindowsText, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"a.json", "a.json"},
      {L"Данные", "Данные"},
      {std::wstring{L'x', wchar_t(0xD83D), wchar_t(0xDE00)}, "x\xF0\x9F\x98\x80"},
      {std::wstring{wchar_t(0xD800), L'a'}, "\xEF\xBF\xBD" "a"},
      {std::wstring{L'a', wchar_t(0xDC00)}, "a\xEF\xBF\xBD"},
      {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::from_wide(c.wide), c.utf8);
  }
  // Only cases without U+FFFD are converted back: once replaced, the original surrogate cannot be
  // recovered.
  for (const auto& c : cases) {
    if (c.utf8.find("\xEF\xBF\xBD") == std::string::npos) {
      EXPECT_EQ(shell::to_wide(c.utf8), c.wide);
    }
  }
  // The byte FF cannot occur in valid UTF-8.
  EXPECT_EQ(shell::to_wide("a\xFF"), (std::wstring{L'a', wchar_t(0xFFFD)}));
}

}  // namespace
}  // namespace velmor
