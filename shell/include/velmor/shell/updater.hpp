#pragma once
// The update service: checks the feed, downloads and verifies the package and
// hands it to the installer, for the page's three requests
// "plugin:updater|check", "|download" and "|install"; and the process
// service, whose restart the page asks for after an update.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/shell/app.hpp"
#include "velmor/shell/http.hpp"
#include "velmor/update_package.hpp"

namespace velmor::shell {

/// Starts an installer. Answers the error text when it cannot.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  /// Whether this system can start an installer at all: where it cannot,
  /// an update is offered with the reason and never downloaded.
  virtual bool can_install() const = 0;
  virtual std::optional<std::string> launch(const InstallerCommand& command) = 0;
};

/// The system's way to start an installer. The installers are Windows
/// programs, so on other systems it refuses with a sentence that says so.
std::shared_ptr<InstallerLauncher> make_system_launcher();
/// Test builds only: appends each command as one JSON array line to `file`
/// instead of starting it.
std::shared_ptr<InstallerLauncher> make_recording_launcher(std::filesystem::path file);

/// A package download that receives nothing for this long fails, so that a
/// server that stops sending never holds the update (and the page's next
/// checks) for ever.
inline constexpr std::chrono::milliseconds kDownloadStallTimeout{30000};

/// Why a found update cannot be installed by this build, as the check's
/// record names it ("cannotInstall"): the system starts no installer, or the
/// configured public key is missing or malformed, so no package could be
/// verified.
inline constexpr std::string_view kCannotInstallSystem = "system";
inline constexpr std::string_view kCannotInstallKey = "key";

/// What the running program's settings do not fix; the defaults are the
/// real ones. Test builds fill the overrides from their command line.
struct UpdaterOptions {
  std::optional<std::string> endpoint;  ///< in place of the configured endpoints
  std::optional<std::string> pubkey;    ///< in place of the configured key
  std::shared_ptr<HttpClient> http;     ///< none: libcurl
  std::shared_ptr<InstallerLauncher> launcher;  ///< none: the system's
  std::filesystem::path temp_root;      ///< empty: the system's temporary folder
  std::chrono::milliseconds download_stall_timeout = kDownloadStallTimeout;
};

/// Reads its settings ("endpoints", "pubkey", "windows"/"installMode") from
/// the application's service settings "updater" when it is set up.
std::unique_ptr<Service> make_updater_service(UpdaterOptions options = {});
std::unique_ptr<Service> make_process_service();

}  // namespace velmor::shell
