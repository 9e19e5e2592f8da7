#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "velmor/shell/request_body.hpp"

using velmor::shell::Bytes;
using velmor::shell::read_request_body;

namespace {

Bytes pattern(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * 131 + i / 4099) & 0xff);
  return out;
}

GInputStream* memory_stream(const Bytes& bytes) {
  GBytes* held = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(held);
  g_bytes_unref(held);
  return stream;
}

// Sizes about the edges of the pieces the body is read in (16 KiB first, then 4 MiB).
TEST(RequestBody, ReadsEveryByteAcrossPieces) {
  constexpr std::size_t kFirst = 16384, kStep = std::size_t{4} << 20;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kFirst - 1, kFirst, kFirst + 1, kFirst + kStep,
                           kFirst + kStep + 1, kFirst + 2 * kStep + 12345}) {
    const Bytes sent = pattern(size);
    GInputStream* stream = memory_stream(sent);
    const auto read = read_request_body(stream);
    g_object_unref(stream);
    ASSERT_TRUE(read.has_value()) << size;
    EXPECT_TRUE(*read == sent) << size;
  }
  EXPECT_EQ(read_request_body(nullptr), Bytes{});
}

// A stream that fails after megabytes of good bytes: what came before the failure is not a body.
TEST(RequestBody, AStreamThatFailsPartWayGivesNoBody) {
  Bytes sent(std::size_t{5} << 20, 'a');
  sent.push_back(0xff);  // not UTF-8: the converter below fails here
  GInputStream* raw = memory_stream(sent);
  GCharsetConverter* check = g_charset_converter_new("UTF-8", "UTF-8", nullptr);
  ASSERT_NE(check, nullptr);
  GInputStream* stream = g_converter_input_stream_new(raw, G_CONVERTER(check));
  EXPECT_EQ(read_request_body(stream), std::nullopt);
  g_object_unref(stream);
  g_object_unref(check);
  g_object_unref(raw);
}

}  // namespace
