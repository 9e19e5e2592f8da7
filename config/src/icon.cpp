// The window icon. The host's icon lives in an ICO file compiled into the
// program; this reads it the way the desktop platforms read an icon
// resource: the entry that best fits the large-icon size, stretched to that
// size, as 32-bit pixels plus a mask, alpha taken from the mask when the
// pixels carry none.
#include "velmor/icon.hpp"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace velmor {
namespace {

constexpr int kFallbackIconSize = 32;
constexpr std::size_t kIconDirBytes = 6;
constexpr std::size_t kIconDirEntryBytes = 16;
constexpr std::size_t kBitmapInfoHeaderBytes = 40;
constexpr std::uint32_t kMaxIconSide = 1024;

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

struct DirEntry {
  std::uint32_t width, height;
  std::uint16_t bit_count;
  std::span<const std::uint8_t> data;
};

// The icon as the platform hands it over: colour pixels (blue, green, red,
// alpha) and a mask whose pixels' first byte is 0 where the icon is opaque.
struct IconBitmaps {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> mask;
};

IconRead failed(std::string message) { return IconRead{std::nullopt, std::move(message)}; }

bool is_png(std::span<const std::uint8_t> d) {
  static constexpr std::uint8_t kSig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return d.size() >= sizeof kSig && std::memcmp(d.data(), kSig, sizeof kSig) == 0;
}

std::optional<IconBitmaps> decode_png(std::span<const std::uint8_t> d, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d.data(), d.size())) {
    error = "the icon's PNG image cannot be read";
    return std::nullopt;
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide ||
      image.height > kMaxIconSide) {
    png_image_free(&image);
    error = "the icon's PNG image has an unusable size";
    return std::nullopt;
  }
  image.format = PNG_FORMAT_BGRA;
  IconBitmaps out;
  out.width = image.width;
  out.height = image.height;
  out.color.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.color.data(), 0, nullptr)) {
    png_image_free(&image);
    error = "the icon's PNG image cannot be decoded";
    return std::nullopt;
  }
  out.mask.resize(out.color.size(), 0);
  for (std::size_t i = 0; i < out.color.size(); i += 4)
    std::memset(&out.mask[i], out.color[i + 3] == 0 ? 0xFF : 0x00, 4);
  return out;
}

// A device-independent bitmap entry: BITMAPINFOHEADER, palette, colour rows
// and the 1-bit mask rows, both stored bottom-up and padded to 32 bits.
std::optional<IconBitmaps> decode_dib(std::span<const std::uint8_t> d, std::string& error) {
  if (d.size() < kBitmapInfoHeaderBytes || le32(d, 0) < kBitmapInfoHeaderBytes) {
    error = "the icon entry is not a bitmap";
    return std::nullopt;
  }
  const std::size_t header = le32(d, 0);
  const auto width = static_cast<std::int32_t>(le32(d, 4));
  const auto double_height = static_cast<std::int32_t>(le32(d, 8));
  const std::uint16_t bpp = le16(d, 14);
  const std::uint32_t compression = le32(d, 16);
  std::uint32_t colors_used = le32(d, 32);
  if (bpp == 1) {
    // A one-bit icon has no colour bitmap of its own, only the mask pair.
    error = "monochrome icons are not supported";
    return std::nullopt;
  }
  const bool bitfields_ok = compression == 3 && bpp == 32;
  if (width <= 0 || double_height <= 0 || (compression != 0 && !bitfields_ok) ||
      (bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) ||
      static_cast<std::uint32_t>(width) > kMaxIconSide ||
      static_cast<std::uint32_t>(double_height / 2) > kMaxIconSide || double_height < 2) {
    error = "the icon's bitmap format is not supported";
    return std::nullopt;
  }
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(double_height / 2);
  std::size_t at = header + (bitfields_ok && header == kBitmapInfoHeaderBytes ? 12 : 0);
  std::vector<std::uint8_t> palette;
  if (bpp <= 8) {
    if (colors_used == 0 || colors_used > (1u << bpp)) colors_used = 1u << bpp;
    const std::size_t bytes = static_cast<std::size_t>(colors_used) * 4;
    if (d.size() < at + bytes) {
      error = "the icon's palette is cut short";
      return std::nullopt;
    }
    palette.assign(d.begin() + static_cast<std::ptrdiff_t>(at),
                   d.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    at += bytes;
  }
  const std::size_t row = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  const std::size_t mask_row = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  const std::size_t available = d.size() > at ? d.size() - at : 0;
  const std::size_t rows = std::min<std::size_t>(available / row, h);
  if (rows < h) {
    error = "GetDIBits copied " + std::to_string(rows) + " of " + std::to_string(h) +
            " scan lines";
    return std::nullopt;
  }
  IconBitmaps out;
  out.width = w;
  out.height = h;
  out.color.assign(static_cast<std::size_t>(w) * h * 4, 0);
  out.mask.assign(out.color.size(), 0);
  const std::size_t mask_at = at + row * h;
  const bool has_mask = d.size() >= mask_at + mask_row * h;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = d.data() + at + row * (h - 1 - y);
    std::uint8_t* dst = out.color.data() + static_cast<std::size_t>(y) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, dst += 4) {
      std::size_t index = 0;
      switch (bpp) {
        case 32: std::memcpy(dst, src + x * 4, 4); continue;
        case 24: std::memcpy(dst, src + x * 3, 3); dst[3] = 0; continue;
        case 8: index = src[x]; break;
        default: index = (src[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F; break;
      }
      if (index < colors_used) std::memcpy(dst, &palette[index * 4], 3);
      dst[3] = 0;  // palette and 24-bit pixels carry no alpha: the mask decides
    }
    if (!has_mask) continue;
    const std::uint8_t* m = d.data() + mask_at + mask_row * (h - 1 - y);
    std::uint8_t* mdst = out.mask.data() + static_cast<std::size_t>(y) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x)
      std::memset(mdst + x * 4, (m[x / 8] >> (7 - x % 8)) & 1 ? 0xFF : 0x00, 4);
  }
  return out;
}

// Nearest-neighbour stretch, as the platform does when no entry has the
// requested size.
std::vector<std::uint8_t> stretch(const std::vector<std::uint8_t>& px, std::uint32_t w,
                                  std::uint32_t h, std::uint32_t to_w, std::uint32_t to_h) {
  if (w == to_w && h == to_h) return px;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(to_w) * to_h * 4);
  for (std::uint32_t y = 0; y < to_h; ++y) {
    const std::uint32_t sy = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * h / to_h);
    for (std::uint32_t x = 0; x < to_w; ++x) {
      const std::uint32_t sx =
          static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * w / to_w);
      std::memcpy(&out[(static_cast<std::size_t>(y) * to_w + x) * 4],
                  &px[(static_cast<std::size_t>(sy) * w + sx) * 4], 4);
    }
  }
  return out;
}

// The entry of the right size if there is one, else the smallest larger one
// (shrinking loses less than growing), else the largest; deeper colour wins
// among equals.
const DirEntry* best_entry(const std::vector<DirEntry>& entries, std::uint32_t w,
                           std::uint32_t h) {
  const DirEntry* best = nullptr;
  auto rank = [&](const DirEntry& e) {
    if (e.width == w && e.height == h) return 0;
    if (e.width >= w && e.height >= h) return 1;
    return 2;
  };
  for (const DirEntry& e : entries) {
    if (!best) {
      best = &e;
      continue;
    }
    const int r = rank(e), rb = rank(*best);
    if (r != rb) {
      if (r < rb) best = &e;
      continue;
    }
    const std::uint64_t area = std::uint64_t{e.width} * e.height;
    const std::uint64_t best_area = std::uint64_t{best->width} * best->height;
    if (area != best_area) {
      if ((r == 2) ? area > best_area : area < best_area) best = &e;
      continue;
    }
    if (e.bit_count > best->bit_count) best = &e;
  }
  return best;
}

}  // namespace

IconMetrics system_large_icon_metrics() {
  // No display server is asked: the host's configuration is built before any
  // window exists, and the desktop scales the window icon itself. "Unknown"
  // makes the reader use the standard large-icon size.
  return IconMetrics{0, 0};
}

IconRead read_icon(std::span<const std::uint8_t> ico, IconMetrics metrics) {
  const std::uint32_t want_w = metrics.width > 0 ? static_cast<std::uint32_t>(metrics.width)
                                                 : kFallbackIconSize;
  const std::uint32_t want_h = metrics.height > 0 ? static_cast<std::uint32_t>(metrics.height)
                                                  : kFallbackIconSize;
  if (ico.size() < kIconDirBytes || le16(ico, 0) != 0 || le16(ico, 2) != 1)
    return failed("the icon resource is not an icon");
  const std::size_t count = le16(ico, 4);
  if (count == 0 || ico.size() < kIconDirBytes + count * kIconDirEntryBytes)
    return failed("the icon resource has no usable entries");
  std::vector<DirEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kIconDirBytes + i * kIconDirEntryBytes;
    const std::uint32_t size = le32(ico, at + 8);
    const std::uint32_t offset = le32(ico, at + 12);
    if (offset > ico.size() || size > ico.size() - offset) continue;
    entries.push_back(DirEntry{ico[at] == 0 ? 256u : ico[at], ico[at + 1] == 0 ? 256u : ico[at + 1],
                               le16(ico, at + 6), ico.subspan(offset, size)});
  }
  const DirEntry* entry = best_entry(entries, want_w, want_h);
  if (!entry) return failed("the icon resource has no usable entries");

  std::string error;
  std::optional<IconBitmaps> bitmaps =
      is_png(entry->data) ? decode_png(entry->data, error) : decode_dib(entry->data, error);
  if (!bitmaps) return failed(error);

  RgbaImage image;
  image.width = want_w;
  image.height = want_h;
  image.rgba = stretch(bitmaps->color, bitmaps->width, bitmaps->height, want_w, want_h);
  const std::vector<std::uint8_t> mask =
      stretch(bitmaps->mask, bitmaps->width, bitmaps->height, want_w, want_h);
  bool any_alpha = false;
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) any_alpha = any_alpha || image.rgba[i];
  if (!any_alpha) {
    // Pixels without alpha: the mask says which are opaque (mask 0).
    for (std::size_t i = 0; i + 3 < image.rgba.size() && i < mask.size(); i += 4)
      image.rgba[i + 3] = mask[i] == 0 ? 0xFF : 0x00;
  }
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  return IconRead{std::move(image), {}};
}

std::optional<RgbaImage> loadDefaultWindowIcon() {
  // Every failure just leaves the window without a default icon.
  return read_icon(embedded_icon_file(), system_large_icon_metrics()).image;
}

}  // namespace velmor
