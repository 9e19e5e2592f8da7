// The compiled-in configuration of the host: every setting is a constant of
// the build, assembled once at start into a HostContext that the shell owns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmor/acl.hpp"
#include "velmor/assets.hpp"
#include "velmor/icon.hpp"

namespace velmor {

/// Settings chosen per build (CMake cache variables VELMOR_APP_IDENTIFIER,
/// VELMOR_UPDATE_HOST, VELMOR_UPDATE_PUBKEY).
struct BuildSettings {
  std::string identifier;
  std::string update_host;
  /// Base64 of a minisign public-key file (152 characters); may be empty in
  /// a build that was given no key, and then no update verifies.
  std::string update_pubkey;
};

/// The settings this build was compiled with.
const BuildSettings& compiled_build_settings();

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title = "Velmor";
  double width = 1280;
  double height = 820;
  std::optional<double> min_width = 640;
  std::optional<double> min_height = 420;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = true;

  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool link_preview = true;
  bool general_autofill = true;

  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool no_redirection_bitmap = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool input_accessory_view_disabled = false;
  bool navigation_limited_to_bound_domains = false;
};

struct SecuritySettings {
  std::optional<std::string> csp;      ///< none
  std::optional<std::string> dev_csp;  ///< none
  bool freeze_prototype = false;
  /// Extra response headers: none.
  std::map<std::string, std::string> headers;
};

struct HostConfig {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::string frontend_dist;
  std::vector<std::string> icons;
  /// Service name ("fs", "updater") to the JSON value the service reads.
  std::map<std::string, nlohmann::json> service_settings;

  /// The window with this label, or null.
  const WindowSettings* window(std::string_view label) const;
};

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;

  /// Parses "1.3.1" (optionally "-pre" and "+build"); throws std::invalid_argument.
  static SemVer parse(std::string_view text);
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

/// Everything the compiled-in configuration hands the shell at start.
/// Built once, read-only afterwards.
struct HostContext {
  HostConfig config;
  /// The asset descriptor (points at static data; no bytes copied).
  AssetTable assets;
  std::optional<RgbaImage> default_window_icon;
  ProductInfo product;
  PermissionCatalogue catalogue;
  PermissionTable permissions;
};

/// The configuration record for the given build settings.
HostConfig make_host_config(const BuildSettings& settings);

/// The embedded configuration: takes the asset descriptor and builds the whole
/// context. Call once, on the configuration thread.
HostContext make_host_context(const AssetTable& assets);
/// Same, with the generated table and the compiled-in build settings.
HostContext make_host_context();

}  // namespace velmor
