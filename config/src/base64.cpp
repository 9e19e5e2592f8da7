/*
 * Turns base64 text in the standard alphabet into bytes and rejects text that is not in canonical
 * form. A compile-time table maps each character to its value; one pass checks symbols and
 * padding, a second packs six bits at a time into bytes. Failures come back as a message in the
 * Outcome, and empty text gives an empty result.
 */
#include "velmor/base64.hpp"

#include <array>

namespace velmor {
namespace {

constexpr std::uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  t.fill(kInvalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

using Decoded = Outcome<std::vector<std::uint8_t>>;

std::string invalid_symbol(unsigned char symbol, std::size_t offset, bool last) {
  return std::string(last ? "Invalid last symbol " : "Invalid symbol ") + std::to_string(symbol) +
         ", offset " + std::to_string(offset) + ".";
}

}  // namespace

Decoded decode_base64(std::string_view text) {
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_pad = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == kPad) {
      // Padding can only close a quad that already holds two or three symbols.
      if (i % 4 < 2) return Decoded::failure(invalid_symbol(c, padding > 0 ? first_pad : i, false));
      if (padding++ == 0) first_pad = i;
      continue;
    }
    // A symbol after padding is blamed on the first pad: "TQ=A" reports offset 2, not 3.
    if (padding > 0) return Decoded::failure(invalid_symbol(kPad, first_pad, false));
    if (kTable[c] == kInvalid) return Decoded::failure(invalid_symbol(c, i, false));
    ++symbols;
  }
  // One leftover symbol holds six bits, too few for a byte.
  if (symbols % 4 == 1) return Decoded::failure("Invalid input length: " + std::to_string(symbols));
  if ((symbols + padding) % 4 != 0) return Decoded::failure("Invalid padding");

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // Padding stands only at the end, so the first symbols characters are the checked ones. "TQ"
    // gives 19 and 16, so acc is 1232; 1232 >> 4 is 77, "M", and the four bits left are zero.
    acc = (acc << 6) | kTable[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // The bits of the last symbol that no byte takes must be zero, so that
  // every byte sequence has exactly one accepted text.
  if (acc != 0)
    return Decoded::failure(invalid_symbol(static_cast<unsigned char>(text[symbols - 1]), symbols - 1, true));
  return Decoded::success(std::move(out));
}

}  // namespace velmor
