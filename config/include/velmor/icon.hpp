// The default window icon, read from the icon file compiled into the host.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor {

/// Pixels in rows from top to bottom, four bytes each: red, green, blue, alpha.
struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// The system's large-icon size; a value of 0 or below means "unknown" and
/// the icon is read at 32 × 32.
struct IconMetrics {
  int width = 0;
  int height = 0;
};

/// The large-icon size this platform reports (no display needed).
IconMetrics system_large_icon_metrics();

/// Result of reading an icon, with the reason when it failed.
struct IconRead {
  std::optional<RgbaImage> image;
  std::string error;
};

/// Reads the entry of an ICO file that best fits the size given by `metrics`
/// (32 for a value of 0 or below), scaled to that size; alpha comes from the
/// mask when every alpha is 0. 1-bit (monochrome) entries are refused.
IconRead read_icon(std::span<const std::uint8_t> ico, IconMetrics metrics);

/// The compiled-in "icons/icon.ico".
std::span<const std::uint8_t> embedded_icon_file();

/// The default window icon: the embedded icon read at the system's large-icon
/// size; none on any failure, without a message.
std::optional<RgbaImage> loadDefaultWindowIcon();

}  // namespace velmor
