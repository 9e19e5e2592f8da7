#pragma once
// The Windows side of the default window icon: the executable's icon group.

#ifdef _WIN32
#include <windows.h>

#include "velmor/icon.hpp"

namespace velmor {

/// The executable's icon group.
constexpr int kDefaultIconResource = 32512;

/// Loads icon resource `resource_id` of `module` at the size of `metrics`
/// (32 for a value of 0 or below) as RGBA pixels; the alpha comes from the
/// mask when the colour bitmap carries none. The error says which step failed.
IconRead load_icon_resource(HMODULE module, int resource_id, IconMetrics metrics);

}  // namespace velmor
#endif
