#pragma once
// What a window decides, apart from the toolkit that shows it: the events its
// page listens to, where a close request goes, how its normal placement is
// kept while it is maximized, and whether a page that lost its web process is
// loaded again.

#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "velmor/shell/window_state.hpp"

namespace velmor::shell {

inline constexpr std::string_view kCloseRequestedEvent = "close-requested";
inline constexpr std::string_view kFileDropEvent = "file-drop";

/// The events a window's current page listens to, one count per
/// subscription. A new page, or a page whose web process has ended, listens
/// to nothing.
class PageListeners {
 public:
  void listen(std::string_view event) { events_.emplace(event); }
  /// Ends one subscription of `event`; others of the same event stay.
  void unlisten(std::string_view event);
  bool listens(std::string_view event) const { return events_.find(event) != events_.end(); }
  void clear() { events_.clear(); }

 private:
  std::multiset<std::string, std::less<>> events_;
};

/// A close request from the window manager goes to a page that listens for
/// it (the page destroys the window once it may close); otherwise the window
/// closes at once.
enum class CloseAction { AskPage, Close };
CloseAction close_action(const PageListeners& listeners);

/// Keeps the normal placement (neither maximized nor full screen) of a
/// window, so that it is what a capture reports and a restart restores.
class Placement {
 public:
  Placement(int width, int height) : normal_{0, 0, width, height} {}
  /// The toolkit reported the window's size and position.
  void configured(const Rect& frame) {
    if (!zoomed()) normal_ = frame;
  }
  void zoom(bool maximized, bool fullscreen) {
    maximized_ = maximized;
    fullscreen_ = fullscreen;
  }
  void applied(const Rect& normal) { normal_ = normal; }
  bool zoomed() const { return maximized_ || fullscreen_; }
  const Rect& normal() const { return normal_; }

  /// The state to save: the normal size and position, and where the window
  /// stands now (`current`) when it is zoomed.
  WindowState capture(int current_x, int current_y, bool visible, bool decorated) const;

 private:
  Rect normal_;
  bool maximized_ = false, fullscreen_ = false;
};

/// Where to move a window to apply `state`: a zoomed state is moved to its
/// normal position, so that unzooming lands there.
std::pair<int, int> position_to_apply(const WindowState& state);

/// Decides whether a page whose web process ended is loaded again. A page
/// that ends its process on every load would otherwise loop, so at most
/// kMaxCrashReloads reloads happen within kCrashReloadSpan; past that the
/// window stays empty and closes directly.
class CrashReloads {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxCrashReloads = 2;
  static constexpr std::chrono::milliseconds kCrashReloadSpan{60000};

  bool reload_now(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace velmor::shell
