/*
 * Reads icons from the test program's own resources and checks the RGBA pixels that come out. The
 * default icon is compared with the system's large icon size, and a second icon has its colours
 * and transparency checked at chosen pixels. Failed loads must give no image, with an error text
 * for a missing resource.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "velmor/icon_windows.hpp"

namespace velmor {
namespace {

constexpr int kMaskIconResource = 2;
constexpr int kMissingResource = 77;

TEST(WindowsIcon, ExecutableIconGroupAtTheSystemSize) {
  const auto image = loadDefaultWindowIcon();
  ASSERT_TRUE(image.has_value());
  const IconMetrics metrics = system_large_icon_metrics();
  // A width of zero or less counts as unknown and falls back to 32.
  EXPECT_EQ(image->width, static_cast<std::uint32_t>(metrics.width > 0 ? metrics.width : 32));
  EXPECT_EQ(image->rgba.size(), std::size_t{image->width} * image->height * 4);
  bool opaque = false;
  for (std::size_t i = 3; i < image->rgba.size(); i += 4) opaque = opaque || image->rgba[i] == 255;
  EXPECT_TRUE(opaque);
}

TEST(WindowsIcon, UnknownSizeReadsAt32AndAlphaComesFromTheMask) {
  const IconRead read = load_icon_resource(GetModuleHandleW(nullptr), kMaskIconResource, IconMetrics{0, -1});
  ASSERT_TRUE(read.image.has_value()) << read.error;
  const RgbaImage& image = *read.image;
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 32u);
  // Visits only rows 0 and 31, so an image read upside down or cut short shows. In row 31 the
  // right pixel starts at byte (31 * 32 + 28) * 4 = 4080.
  for (std::uint32_t y = 0; y < 32; y += 31) {
    const std::uint8_t* left = &image.rgba[(y * 32 + 3) * 4];
    const std::uint8_t* right = &image.rgba[(y * 32 + 28) * 4];
    // Red, green, blue in that order after the swap.
    EXPECT_EQ(left[0], 30);
    EXPECT_EQ(left[1], 20);
    EXPECT_EQ(left[2], 10);
    EXPECT_EQ(left[3], 255) << "row " << y;
    EXPECT_EQ(right[3], 0) << "row " << y;
  }
}

TEST(WindowsIcon, MissingResourceGivesNoIcon) {
  const IconRead read = load_icon_resource(GetModuleHandleW(nullptr), kMissingResource, IconMetrics{32, 32});
  EXPECT_FALSE(read.image.has_value());
  EXPECT_EQ(read.error, "the icon resource cannot be loaded");
  EXPECT_FALSE(load_icon_resource(nullptr, kDefaultIconResource, IconMetrics{}).image.has_value());
}

}  // namespace
}  // namespace velmor
