#pragma once
// The window-state service's record and file, free of any windowing type.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "velmor/shell/invoke.hpp"

namespace velmor::shell {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

/// What is saved for one window. Size is the inner size in logical pixels;
/// x/y the position of the frame; prev_x/prev_y the position before the
/// window was last maximized or made full screen, so that the normal
/// placement survives a restart in either mode.
struct WindowState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  int prev_x = 0;
  int prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

/// Which kinds of state are saved and restored.
struct StateFlags {
  bool size = true;
  bool position = true;
  bool maximized = true;
  bool visible = true;
  bool decorations = true;
  bool fullscreen = true;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

/// Parses the file's text; entries that are not objects, or whose size is
/// not positive, are left out. Unreadable text gives no state at all.
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

/// Reads the file; a missing or unreadable file means no saved state.
WindowStates load_window_states(const std::filesystem::path& file);
/// Writes the file through a temporary beside it, so a crash mid-write never
/// leaves a truncated file behind. Returns false when it could not write.
bool save_window_states(const std::filesystem::path& file, const WindowStates& states);

/// A rectangle in screen coordinates.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

/// The smallest inner size a window's configuration allows.
struct SizeLimits {
  int min_width = 1;
  int min_height = 1;
};

/// The work area a window placed at `frame` stands on: the monitor that holds
/// its title area, else the one holding its top-left corner, else the first.
/// None without monitors.
std::optional<Rect> monitor_of(const Rect& frame, const std::vector<Rect>& monitors);

/// A saved size made one that can be shown: at most the work area it will
/// stand on (a size past the screen gives the engine a surface of that size
/// to paint, which it cannot), and never below the window's minimum.
void limit_size(int& width, int& height, const std::optional<Rect>& work_area, const SizeLimits& limits);

/// Whether a window placed at `frame` would be seen: at least a corner of
/// its title area (kMinVisiblePixels square) lies on one of the monitors.
bool placement_visible(const Rect& frame, const std::vector<Rect>& monitors);

}  // namespace velmor::shell
