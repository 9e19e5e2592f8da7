/*
 * Builds icon files byte by byte in memory and checks the RGBA pixels that read_icon makes of
 * them. The helpers work in layers: put16 and put32 write little-endian numbers, bmp32 and
 * png_entry make the data of one image, and ico joins such entries behind a directory. The tests
 * then cover transparency, row padding, the choice of size and the errors, and finish with the
 * icon embedded in the program.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>

#include "velmor/icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(v & 0xff);
  b.push_back(v >> 8);
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
}

struct Entry {
  std::uint32_t width, height;
  std::uint16_t bpp;
  Bytes data;
};

// Writes the 6-byte header, then one 16-byte directory record per entry, then all image data in
// the same order.
Bytes ico(const std::vector<Entry>& entries) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  // The first image starts right behind the directory: with three entries that is 6 + 48 = 54.
  // Each record then moves the offset on by the size of its data.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const Entry& e : entries) {
    // The field is one byte wide, and the format stores a side of 256 as 0.
    out.push_back(static_cast<std::uint8_t>(e.width % 256));
    out.push_back(static_cast<std::uint8_t>(e.height % 256));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, e.bpp);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

Bytes dib_header(std::uint32_t w, std::uint32_t h, std::uint16_t bpp) {
  Bytes b;
  put32(b, 40);
  put32(b, w);
  // In an icon the header height counts the colour rows and the mask rows together, hence twice
  // the image height.
  put32(b, 2 * h);
  put16(b, 1);
  put16(b, bpp);
  // Six zero fields bring the header to the 40 bytes it declares: 12 + 4 + 24.
  for (int i = 0; i < 6; ++i) put32(b, 0);
  return b;
}

// 32-bit bitmap entry. `pixel(x, y)` gives RGBA, `masked(x, y)` the mask bit;
// rows are written bottom-up as the format wants.
template <class Pixel, class Masked>
Entry bmp32(std::uint32_t w, std::uint32_t h, Pixel pixel, Masked masked) {
  Bytes b = dib_header(w, h, 32);
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint32_t y = h - 1 - row;
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba p = pixel(x, y);
      // The file holds blue, green, red, alpha, so red and blue change places.
      b.insert(b.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  // One bit per pixel, rounded up to whole 4-byte units: 32 pixels take 4 bytes, 33 take 8.
  const std::uint32_t mask_row = (w + 31) / 32 * 4;
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint32_t y = h - 1 - row;
    // The leftmost pixel is the highest bit: x = 0 sets 0x80 and x = 9 sets 0x40 in the second
    // byte.
    Bytes bits(mask_row, 0);
    for (std::uint32_t x = 0; x < w; ++x)
      if (masked(x, y)) bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), bits.begin(), bits.end());
  }
  return Entry{w, h, 32, b};
}

Entry solid(std::uint32_t size, Rgba colour) {
  return bmp32(size, size, [=](auto, auto) { return colour; }, [](auto, auto) { return false; });
}

Entry png_entry(std::uint32_t w, std::uint32_t h, const Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer the call only reports the size needed; the second call writes into a buffer of
  // that size. A row stride of 0 means tightly packed rows.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return Entry{w, h, 32, out};
}

// Reads one pixel, counted from the top left; x and y must lie inside the image.
Rgba at(const velmor::RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  Rgba p;
  std::memcpy(p.data(), &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4], 4);
  return p;
}

TEST(WindowIcon, PngEntryKeepsItsColoursAndAlpha) {
  Bytes rgba(32 * 32 * 4);
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    const bool left = i % 32 < 16;
    const Rgba p = left ? Rgba{10, 20, 30, 255} : Rgba{200, 100, 50, 0};
    std::memcpy(&rgba[i * 4], p.data(), 4);
  }
  const auto r = velmor::read_icon(ico({png_entry(32, 32, rgba)}), {32, 32});
  ASSERT_TRUE(r.image) << r.error;
  EXPECT_EQ(r.image->width, 32u);
  EXPECT_EQ(r.image->height, 32u);
  EXPECT_EQ(at(*r.image, 0, 0), (Rgba{10, 20, 30, 255}));
  // Only the alpha is checked, so the colour of a fully transparent pixel is left open.
  EXPECT_EQ(at(*r.image, 31, 31)[3], 0);
}

TEST(WindowIcon, BitmapAlphaAndMask) {
  // Each pixel carries its own coordinates as red and green, so flipped or shifted rows would
  // show.
  const auto gradient = [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 0};
  };
  const auto top_row_masked = [](std::uint32_t, std::uint32_t y) { return y == 0; };

  // Alpha everywhere 0: transparency comes from the mask (0 = opaque).
  auto r = velmor::read_icon(ico({bmp32(32, 32, gradient, top_row_masked)}), {0, 0});
  ASSERT_TRUE(r.image) << r.error;
  EXPECT_EQ(at(*r.image, 5, 0), (Rgba{5, 0, 7, 0}));
  EXPECT_EQ(at(*r.image, 5, 1), (Rgba{5, 1, 7, 255}));
  EXPECT_EQ(at(*r.image, 31, 31), (Rgba{31, 31, 7, 255}));

  // Some alpha present: the pixels' own alpha stands and the mask is ignored.
  const auto with_alpha = [](std::uint32_t x, std::uint32_t y) {
    return Rgba{1, 2, 3, static_cast<std::uint8_t>(x == 0 && y == 0 ? 128 : 0)};
  };
  r = velmor::read_icon(ico({bmp32(32, 32, with_alpha, top_row_masked)}), {32, 32});
  ASSERT_TRUE(r.image) << r.error;
  EXPECT_EQ(at(*r.image, 0, 0), (Rgba{1, 2, 3, 128}));
  // This pixel is not masked and would be opaque by the mask; its alpha of 0 shows that the mask
  // was not used.
  EXPECT_EQ(at(*r.image, 3, 3), (Rgba{1, 2, 3, 0}));
}

TEST(WindowIcon, PaddedRowsWithoutAlpha) {
  // 24-bit rows of 3 pixels are 9 bytes padded to 12; the mask rows are
  // padded to 4 bytes. The entry carries no alpha, so the mask decides.
  constexpr std::uint32_t kSide = 3;
  Bytes b = dib_header(kSide, kSide, 24);
  for (std::uint32_t row = 0; row < kSide; ++row) {
    const std::uint32_t y = kSide - 1 - row;
    for (std::uint32_t x = 0; x < kSide; ++x)
      b.insert(b.end(), {static_cast<std::uint8_t>(10 * y), static_cast<std::uint8_t>(x), 0xEE});
    b.insert(b.end(), {0, 0, 0});
  }
  for (std::uint32_t row = 0; row < kSide; ++row) {
    const std::uint32_t y = kSide - 1 - row;
    b.insert(b.end(), {static_cast<std::uint8_t>(y == 1 ? 0x40 : 0x00), 0, 0, 0});  // x = 1
  }
  const auto r = velmor::read_icon(ico({Entry{kSide, kSide, 24, b}}), {3, 3});
  ASSERT_TRUE(r.image) << r.error;
  EXPECT_EQ(at(*r.image, 2, 2), (Rgba{0xEE, 2, 20, 255}));
  EXPECT_EQ(at(*r.image, 1, 1), (Rgba{0xEE, 1, 10, 0}));
  EXPECT_EQ(at(*r.image, 0, 1), (Rgba{0xEE, 0, 10, 255}));
}

TEST(WindowIcon, SizeFromMetricsWithFallback) {
  // The red value of each image equals its side length, which tells later which one was picked.
  const Bytes file = ico({solid(16, {16, 0, 0, 255}), solid(32, {32, 0, 0, 255}),
                          solid(48, {48, 0, 0, 255})});
  struct Case {
    velmor::IconMetrics metrics;
    std::uint32_t w, h;
    std::uint8_t source;
  };
  // Zero or negative metrics fall back to 32. The result always has the requested size, even where
  // the source differs: 40 is scaled down from 48, and 64 is scaled up from 48.
  const std::vector<Case> cases = {
      {{0, 0}, 32, 32, 32},   {{-1, -1}, 32, 32, 32}, {{16, 16}, 16, 16, 16},
      {{48, 48}, 48, 48, 48}, {{40, 40}, 40, 40, 48},  // stretched down from the larger
      {{64, 64}, 64, 64, 48},                          // nothing larger: the largest
  };
  for (const Case& c : cases) {
    const auto r = velmor::read_icon(file, c.metrics);
    ASSERT_TRUE(r.image) << r.error;
    EXPECT_EQ(r.image->width, c.w);
    EXPECT_EQ(r.image->height, c.h);
    EXPECT_EQ(r.image->rgba.size(), std::size_t{c.w} * c.h * 4);
    // The far corner also shows that scaling filled the image to its end.
    EXPECT_EQ(at(*r.image, c.w - 1, c.h - 1)[0], c.source) << c.metrics.width;
  }
}

TEST(WindowIcon, FailuresGiveNoIcon) {
  Bytes mono = dib_header(32, 32, 1);
  put32(mono, 0x000000);
  put32(mono, 0xffffff);
  // Room for the colour plane and the mask, 32 rows of 4 bytes each, so the entry is complete and
  // is refused only for its depth.
  mono.resize(mono.size() + 2 * 32 * 4, 0x55);
  auto r = velmor::read_icon(ico({Entry{32, 32, 1, mono}}), {32, 32});
  EXPECT_FALSE(r.image);
  EXPECT_EQ(r.error, "monochrome icons are not supported");

  Entry cut = solid(32, {1, 1, 1, 255});
  // Keeps the header, ten full rows of 128 bytes and 5 stray bytes; the partial row does not
  // count, so the error speaks of 10 lines.
  cut.data.resize(40 + 32 * 4 * 10 + 5);
  r = velmor::read_icon(ico({cut}), {32, 32});
  EXPECT_FALSE(r.image);
  EXPECT_EQ(r.error, "GetDIBits copied 10 of 32 scan lines");

  // No bytes at all, bytes that form no icon header, a header with zero entries, and an entry
  // whose 10 bytes are too short for a bitmap header.
  for (const Bytes& junk : {Bytes{}, Bytes{1, 2, 3, 4, 5, 6, 7}, Bytes{0, 0, 1, 0, 0, 0},
                            ico({Entry{32, 32, 32, Bytes(10, 0)}})})
    EXPECT_FALSE(velmor::read_icon(junk, {32, 32}).image);
}

TEST(WindowIcon, EmbeddedIconLoads) {
  const auto icon = velmor::loadDefaultWindowIcon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(at(*icon, 0, 0)[3], 0);      // rounded corner
  EXPECT_EQ(at(*icon, 16, 4)[3], 255);   // body of the badge
}

}  // namespace
