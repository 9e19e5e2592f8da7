// The default window icon on Windows: the executable's own icon group,
// read through the system's icon and bitmap functions.
#include <windows.h>

#include "velmor/icon.hpp"
#include "velmor/icon_windows.hpp"

namespace velmor {
namespace {

// Stands in for either measurement on its own when it is zero or negative; GetSystemMetrics
// returns 0 on failure.
constexpr int kFallbackIconSize = 32;

// Reads a bitmap as 32-bit, top-down, uncompressed rows of `width` pixels.
std::optional<std::string> read_rows(HDC dc, HBITMAP bitmap, int width, int height,
                                     std::vector<std::uint8_t>& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Four bytes a pixel, so 32 by 32 takes 4096 bytes. Rows of 32-bit pixels need no padding, so
  // GetDIBits fills the buffer exactly.
  out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  const int copied = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
  if (copied < height)
    return "GetDIBits copied " + std::to_string(copied < 0 ? 0 : copied) + " of " + std::to_string(height) +
           " scan lines";
  return std::nullopt;
}

}  // namespace

IconMetrics system_large_icon_metrics() {
  return IconMetrics{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

// Each return sets either the image or the error. The icon is loaded without LR_SHARED, so this
// function owns it and must destroy it on every path after the load.
IconRead load_icon_resource(HMODULE module, int resource_id, IconMetrics metrics) {
  const int width = metrics.width > 0 ? metrics.width : kFallbackIconSize;
  const int height = metrics.height > 0 ? metrics.height : kFallbackIconSize;
  if (!module) return IconRead{std::nullopt, "no module handle"};
  HICON icon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(resource_id), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
  if (!icon) return IconRead{std::nullopt, "the icon resource cannot be loaded"};

  // GetIconInfo creates new bitmaps for the colour and mask parts, which the caller has to delete
  // in addition to the icon.
  ICONINFO parts{};
  if (!GetIconInfo(icon, &parts)) {
    DestroyIcon(icon);
    return IconRead{std::nullopt, "the icon has no icon information"};
  }
  IconRead result;
  if (!parts.hbmColor) {
    result.error = "monochrome icons are not supported";
  } else if (HDC dc = CreateCompatibleDC(nullptr); !dc) {
    result.error = "no drawing context";
  } else {
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    std::optional<std::string> error = read_rows(dc, parts.hbmColor, width, height, image.rgba);
    bool any_alpha = false;
    // Byte 3 of each pixel is alpha. Icons without an alpha channel read back as all zeros there
    // and would come out fully transparent, so the mask has to supply the alpha.
    for (std::size_t i = 3; !error && i < image.rgba.size(); i += 4) any_alpha = any_alpha || image.rgba[i];
    if (!error && !any_alpha && parts.hbmMask) {
      std::vector<std::uint8_t> mask;
      // Read in the same 32-bit layout, so one index serves both buffers: a black mask pixel gives
      // 0 and means opaque.
      error = read_rows(dc, parts.hbmMask, width, height, mask);
      for (std::size_t i = 0; !error && i < image.rgba.size() && i < mask.size(); i += 4)
        image.rgba[i + 3] = mask[i] == 0 ? 255 : 0;
    }
    DeleteDC(dc);
    if (error) {
      result.error = *error;
    } else {
      // GetDIBits delivers blue, green, red, alpha; exchanging bytes 0 and 2 gives the RGBA order.
      for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
      result.image = std::move(image);
    }
  }
  if (parts.hbmColor) DeleteObject(parts.hbmColor);
  if (parts.hbmMask) DeleteObject(parts.hbmMask);
  DestroyIcon(icon);
  return result;
}

std::optional<RgbaImage> loadDefaultWindowIcon() {
  return load_icon_resource(GetModuleHandleW(nullptr), kDefaultIconResource, system_large_icon_metrics())
      .image;
}

}  // namespace velmor
