/*
 * Saves window placements as JSON and reads them back, then helps fit a restored placement to the
 * monitors present. Loading is lenient: an unreadable file gives no states, and a bad field keeps
 * its default. Saving goes through a temporary file that replaces the old one by a rename. The
 * geometry helpers judge whether the title bar can be reached, pick a monitor for a frame and
 * limit a size.
 */
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "velmor/shell/system.hpp"
#include "velmor/shell/window_state.hpp"

namespace velmor::shell {

namespace {
// How much of a window must lie on a monitor for the user to grab it.
constexpr int kMinVisiblePixels = 48;

// Leaves the default in place when the key is missing, has the wrong type or is out of range.
// Whole numbers are accepted from -2^30 to 2^30, so a narrowing cast to a 32-bit int loses
// nothing.
template <typename T>
void read_into(const Json& obj, const char* key, T& out) {
  const auto it = obj.find(key);
  if (it == obj.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->template get<bool>();
  } else {
    if (it->is_number_integer()) {
      const auto v = it->template get<long long>();
      if (v >= -(1LL << 30) && v <= (1LL << 30)) out = static_cast<T>(v);
    }
  }
}
}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates out;
  // With exceptions turned off, broken JSON yields a discarded value. That is not an object, so
  // the next line returns an empty set.
  const Json doc = Json::parse(text, nullptr, false);
  if (!doc.is_object()) return out;
  for (const auto& [label, entry] : doc.items()) {
    if (!entry.is_object()) continue;
    WindowState s;
    read_into(entry, "width", s.width);
    read_into(entry, "height", s.height);
    read_into(entry, "x", s.x);
    read_into(entry, "y", s.y);
    read_into(entry, "prev_x", s.prev_x);
    read_into(entry, "prev_y", s.prev_y);
    read_into(entry, "maximized", s.maximized);
    read_into(entry, "visible", s.visible);
    read_into(entry, "decorated", s.decorated);
    read_into(entry, "fullscreen", s.fullscreen);
    // A window without a positive size cannot be restored, so the whole entry is dropped, position
    // and flags included.
    if (s.width <= 0 || s.height <= 0) continue;
    out.emplace(label, s);
  }
  return out;
}

std::string serialize_window_states(const WindowStates& states) {
  Json doc = Json::object();
  for (const auto& [label, s] : states) {
    doc[label] = {{"width", s.width},         {"height", s.height},       {"x", s.x},
                  {"y", s.y},                 {"prev_x", s.prev_x},       {"prev_y", s.prev_y},
                  {"maximized", s.maximized}, {"visible", s.visible},     {"decorated", s.decorated},
                  {"fullscreen", s.fullscreen}};
  }
  // Labels that are not valid UTF-8 get replacement characters. The default handler would throw
  // and the save would be lost.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

WindowStates load_window_states(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream buf;
  buf << in.rdbuf();
  return parse_window_states(buf.str());
}

bool save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  std::error_code ec;
  // The error is not checked here: if the folder is missing, opening the temporary file fails and
  // the function returns false.
  std::filesystem::create_directories(file.parent_path(), ec);
  // The temporary file sits beside the target, so the rename stays within one folder. The process
  // id keeps two running programs from writing to the same one.
  auto tmp = file;
  tmp += ".tmp-" + current_process_id();
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << serialize_window_states(states);
    // Flushed before the test, because a full disk may only show once the buffered text is
    // written.
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  // Runs after the block above has closed the stream. Until this succeeds, the previous file is
  // untouched.
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

namespace {
// The top strip of the frame is where the title bar is: it must be
// reachable, not just any pixel of the window.
bool title_area_on(const Rect& frame, const Rect& m) {
  // A window smaller than the minimum need only be visible in full: one 30 pixels wide needs 30,
  // not 48.
  const int grab_w = std::min(frame.width, kMinVisiblePixels);
  const int grab_h = std::min(frame.height, kMinVisiblePixels);
  // In 64 bits: a saved size may reach 2^30, and a sum of two would not fit.
  const long long left = std::max(frame.x, m.x);
  const long long right = std::min<long long>(static_cast<long long>(frame.x) + frame.width, static_cast<long long>(m.x) + m.width);
  const long long top = std::max(frame.y, m.y);
  const long long bottom = std::min<long long>(static_cast<long long>(frame.y) + grab_h, static_cast<long long>(m.y) + m.height);
  // On a 1920 by 1080 monitor at 0,0, an 800 pixel wide frame at x 1880 shows 40 pixels and fails,
  // while at x 1872 it shows 48 and passes. A tall frame at y -10 also fails, since only 38 rows
  // of its top strip are on the monitor.
  return right - left >= grab_w && bottom - top >= grab_h;
}

// The right and bottom edges are excluded, so x 1920 belongs to the monitor that starts there and
// not to a 1920 pixel wide one at 0.
bool holds_point(const Rect& m, int x, int y) {
  return x >= m.x && y >= m.y && static_cast<long long>(x) < static_cast<long long>(m.x) + m.width &&
         static_cast<long long>(y) < static_cast<long long>(m.y) + m.height;
}
}  // namespace

bool placement_visible(const Rect& frame, const std::vector<Rect>& monitors) {
  return std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) { return title_area_on(frame, m); });
}

// Tries three rules in turn: the first monitor on which the title area is reachable, then the one
// holding the frame's top left corner, then the first in the list. Only an empty list gives
// nothing.
std::optional<Rect> monitor_of(const Rect& frame, const std::vector<Rect>& monitors) {
  for (const auto& m : monitors)
    if (title_area_on(frame, m)) return m;
  for (const auto& m : monitors)
    if (holds_point(m, frame.x, frame.y)) return m;
  if (monitors.empty()) return std::nullopt;
  return monitors.front();
}

void limit_size(int& width, int& height, const std::optional<Rect>& work_area, const SizeLimits& limits) {
  if (work_area && work_area->width > 0 && work_area->height > 0) {
    width = std::min(width, work_area->width);
    height = std::min(height, work_area->height);
  }
  // Applied last, so the minimum wins over the work area: a width of 2000 is cut to a work area of
  // 1280, then raised to 1400 if that is the minimum.
  width = std::max(width, limits.min_width);
  height = std::max(height, limits.min_height);
}

}  // namespace velmor::shell
