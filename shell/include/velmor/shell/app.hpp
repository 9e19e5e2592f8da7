#pragma once
// The shell's platform-neutral face: what the host configures (windows,
// assets, authority, dispatcher, services) and what services see of the
// running application. One backend implements it (shell/src/linux/).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmor/shell/invoke.hpp"
#include "velmor/shell/passed_files.hpp"
#include "velmor/shell/services.hpp"
#include "velmor/shell/window_core.hpp"
#include "velmor/shell/window_state.hpp"

namespace velmor::shell {

/// A window the configuration asks for.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  ///< page path under the application's origin
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool center = true;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool maximized = false;
  bool fullscreen = false;
};

/// A response of the asset service.
struct AssetReply {
  Bytes body;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

/// Answers the window's page requests (GET) from the embedded files.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  /// `request` is what follows the origin in the address ("/about?x#y").
  virtual std::optional<AssetReply> serve(std::string_view request) const = 0;
};

/// A window as services see it.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual std::string title() const = 0;
  /// The current state: size and prev_x/prev_y are the normal (neither
  /// maximized nor full screen) placement.
  virtual WindowState capture() const = 0;
  virtual void apply(const WindowState& state, const StateFlags& flags) = 0;
  /// Work areas of the monitors, in screen coordinates.
  virtual std::vector<Rect> monitors() const = 0;
  /// The smallest inner size the window's configuration allows.
  virtual SizeLimits size_limits() const = 0;
  /// Unminimises, shows and focuses the window.
  virtual void present() = 0;
  /// Delivers a host event to the window's page (JSON data only).
  virtual void emit(std::string_view event, const Json& payload) = 0;
  /// The toolkit's window object (GtkWindow* on Linux), for native dialogs.
  virtual void* native_handle() const = 0;
  /// The events the window's current page listens to.
  virtual PageListeners& listeners() = 0;
  /// Ends the window without asking its page.
  virtual void close() = 0;
  /// Passes a duplicate of an open file's descriptor to the window's page,
  /// which takes it by `ticket` (passed_files.hpp); `done` hears, on the main
  /// thread, whether the page's side now holds it. A window that cannot pass
  /// files answers false.
  virtual void pass_file(const FileHandle& file, const std::string& ticket, std::function<void(bool)> done) = 0;
};

enum class WindowEvent { Ready, Changed, Closing };

/// The running application as services see it.
class Application {
 public:
  virtual ~Application() = default;
  virtual CommandBridge& bridge() = 0;
  /// Per-application folders named after the identifier.
  virtual std::filesystem::path config_dir() const = 0;
  virtual std::filesystem::path data_dir() const = 0;
  /// Sends an event to every window's page.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual Window* window(std::string_view label) = 0;
  /// Calls `fn` for every window event (Ready comes before the window shows).
  virtual void on_window_event(std::function<void(Window&, WindowEvent)> fn) = 0;
  /// Runs `fn` on the main thread after `delay_ms`.
  virtual void run_later(unsigned delay_ms, std::function<void()> fn) = 0;
  /// Adds a script that runs at document start in every page.
  virtual void add_page_script(std::string script) = 0;
  /// The file service's scope: nothing when `path` is admitted, else the
  /// refusal text.
  virtual std::optional<std::string> check_path(std::string_view path) const = 0;
  /// The reverse-domain application identifier.
  virtual const std::string& identifier() const = 0;
  /// Product name and version, as the application-information commands answer.
  virtual const std::string& product_name() const = 0;
  virtual const std::string& version() const = 0;
  /// The settings the configuration holds for the service of this name
  /// (null when there are none).
  virtual const Json& service_settings(std::string_view service) const = 0;
  /// Runs what a normal end runs (the services hear of the exit) and ends
  /// the process with `exit_code`.
  virtual void end_process(int exit_code) = 0;
  /// The same clean-up, then the program starts afresh with its arguments in
  /// this process; answers the error text when it cannot.
  virtual std::optional<std::string> restart_process() = 0;
};

/// An icon in rows from top to bottom, four bytes a pixel: red, green, blue,
/// alpha.
struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;

  bool well_formed() const {
    return width > 0 && height > 0 && rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  }
};

/// Checks a path against the file service's scope (see Application::check_path).
using PathCheck = std::function<std::optional<std::string>(std::string_view path)>;

/// Everything the host hands the shell.
struct AppSetup {
  std::string identifier;    ///< reverse-domain application identifier
  std::string product_name;  ///< also the name an automation session reports
  std::string version;
  std::vector<WindowConfig> windows;
  /// The default icon of every window (and of the task bar), if any.
  std::optional<WindowIcon> icon;
  std::shared_ptr<const AssetSource> assets;
  std::shared_ptr<const CommandAuthority> authority;
  HostDispatcher host_dispatcher;
  /// The file service's scope; without one every path is refused.
  PathCheck check_path;
  ServiceRegistry services;
  /// Service name to the JSON value that service reads when it is set up.
  std::map<std::string, Json, std::less<>> service_settings;
  /// Test builds only: let WebKitWebDriver drive the window.
  bool automation = false;
  /// Test builds only: print "ready" on the standard output when a page
  /// sets body data-ready="1" (the start-up benchmark waits for it).
  bool report_ready = false;
};

/// Building the application failed; the text says why.
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Builds the application (core, then the services in order), runs the event
/// loop, and returns the process's exit code: 0 after the last window closed,
/// or the code with which a service ended the start-up. Throws BuildError.
int run_application(AppSetup setup);

}  // namespace velmor::shell
