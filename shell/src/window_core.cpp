/*
 * Holds the window decisions that need no window system: whether a close asks the page first,
 * which position is saved and restored, and whether a crashed page is reloaded.
 */
#include "velmor/shell/window_core.hpp"

namespace velmor::shell {

void PageListeners::unlisten(std::string_view event) {
  const auto it = events_.find(event);
  if (it != events_.end()) events_.erase(it);
}

CloseAction close_action(const PageListeners& listeners) {
  return listeners.listens(kCloseRequestedEvent) ? CloseAction::AskPage : CloseAction::Close;
}

WindowState Placement::capture(int current_x, int current_y, bool visible, bool decorated) const {
  WindowState s;
  s.width = normal_.width;
  s.height = normal_.height;
  s.prev_x = normal_.x;
  s.prev_y = normal_.y;
  // A maximized or fullscreen window saves where it is now in x and y and its normal place in
  // prev_x and prev_y. Otherwise both pairs are the normal place.
  s.x = zoomed() ? current_x : normal_.x;
  s.y = zoomed() ? current_y : normal_.y;
  s.maximized = maximized_;
  s.fullscreen = fullscreen_;
  s.visible = visible;
  s.decorated = decorated;
  return s;
}

// A zoomed window gets its normal place back, so leaving the zoom later lands there: maximized
// with x -8 and prev_x 100 gives 100.
std::pair<int, int> position_to_apply(const WindowState& s) {
  const bool zoomed = s.maximized || s.fullscreen;
  return zoomed ? std::pair{s.prev_x, s.prev_y} : std::pair{s.x, s.y};
}

bool CrashReloads::reload_now(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kCrashReloadSpan) recent_.pop_front();
  // A refused reload is not recorded, so refusals do not prolong the block. It lifts once the
  // oldest recorded reload is old enough to drop out.
  if (recent_.size() >= kMaxCrashReloads) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace velmor::shell
