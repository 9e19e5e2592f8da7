#pragma once
// The six services the host registers, in the order it registers them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmor/shell/app.hpp"

namespace velmor::shell {

/// Called in the running instance when a second launch hands over its
/// arguments (program path first) and working directory.
using SecondInstanceCallback =
    std::function<void(Application& app, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback on_second_instance);
// The update and process services: velmor/shell/updater.hpp.

struct WindowStateOptions {
  std::string file_name = std::string(kWindowStateFileName);
  StateFlags flags;
  /// Labels whose state is neither saved nor restored.
  std::vector<std::string> denylist;
  /// Labels that are not restored when they first open (still saved).
  std::vector<std::string> skip_initial_restore;
};
std::unique_ptr<Service> make_window_state_service(WindowStateOptions options);

/// Native open and save choosers. `scripted_answers_file` (test builds only)
/// names a JSON array whose items the dialogs answer in turn.
std::unique_ptr<Service> make_dialog_service(std::string scripted_answers_file = {});
std::unique_ptr<Service> make_file_access_service();

/// Makes a saved state safe to apply: a window saved hidden is shown (it
/// could never be reached again otherwise), a position that would put the
/// window off every monitor is replaced by the current one, and the size is
/// limited to the work area it lands on and to the window's minimum.
WindowState restorable_state(WindowState saved, const WindowState& current, const std::vector<Rect>& monitors,
                             const SizeLimits& limits);

}  // namespace velmor::shell
