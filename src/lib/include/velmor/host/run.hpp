#pragma once
// The host's start-up.

#include <string>
#include <string_view>
#include <vector>

#include "velmor/shell/app.hpp"
#include "velmor/shell/services.hpp"
#include "velmor/shell/updater.hpp"

namespace velmor::host {

/// What the command line asks of the services (test builds only).
struct ServiceOptions {
  std::string scripted_dialogs;  ///< --scripted-dialogs=<file>
  /// Test builds: --update-endpoint=, --update-pubkey=, --update-ca= and
  /// --installer-record=.
  shell::UpdaterOptions updater;
};

/// The six services, in the order the shell sets them up: single instance
/// first, so a second launch hands over before anything else starts.
shell::ServiceRegistry register_services(const ServiceOptions& options = {});

inline constexpr std::string_view kMainWindowLabel = "main";
/// The event that hands a second launch's files to the page.
inline constexpr std::string_view kOpenFilesEvent = "open-files";

/// A second launch handed over its arguments (program path first) and its
/// working directory: brings the window "main" back and sends the page the
/// files among the arguments, joined to that directory, as "open-files".
void on_second_instance(shell::Application& app, std::vector<std::string> args, std::string cwd);

/// Exit code of every start-up failure.
inline constexpr int kStartupFailureExitCode = 101;

/// Starts Velmor: collects the start-up files, registers the services,
/// builds the compiled-in configuration on its own thread, builds the
/// application and runs the event loop. Never returns: the process ends with
/// 0 when the window has closed, 101 after a start-up failure.
[[noreturn]] void run(int argc, char** argv);

}  // namespace velmor::host
