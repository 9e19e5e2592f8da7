// The permission catalogue, written as compact data: most services are just
// their command lists, each command giving an allow- and a deny- permission,
// and the file service's scope permissions and sets follow a few patterns
// over its base folders. Everything is expanded in full at start.
#include <array>
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>

#include "velmor/acl.hpp"

namespace velmor {
namespace {

using Names = std::initializer_list<std::string_view>;

// One row of the table below: key becomes the service's name in the catalogue and add_pairs
// expands commands. Names holds views, not copies, so the rows must be built from text that lives
// as long as the program, as string literals do.
struct PairService {
  std::string_view key;
  Names commands;
  // These are permission identifiers, so they carry the "allow-" prefix and dashes, while commands
  // keep their underscores. default_set copies them as they are, without looking them up, so each
  // spelling must match what dashed produces.
  Names defaults;  // identifiers of the default set, in stored order
};

// The array length is part of the type, so a new service needs the count raised with it. A count
// above the number of rows would leave rows with an empty key, which the builder would add as
// services. Keys must differ from each other and from "core" and "fs", which
// build_permission_catalogue adds itself.
const std::array<PairService, 13> kPairServices = {{
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
      "fetch_data_store_identifiers", "identifier", "name", "register_listener",
      "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
      kShellVersionCommand, "supports_multiple_windows", "version"},
     {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
      "allow-supports-multiple-windows"}},
    {"core:event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
      "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
      "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
      "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
      "allow-is-checked", "allow-set-checked", "allow-set-icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
      "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
    {"core:resources", {"close"}, {"allow-close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
      "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
      "allow-set-icon-as-template", "allow-set-icon-with-as-template",
      "allow-set-show-menu-on-left-click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
      "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
      "webview_position", "webview_show", "webview_size"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
      "allow-internal-toggle-devtools"}},
    {"core:window",
     {"activity_name", "available_monitors", "center", "close", "create", "current_monitor",
      "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
      "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
      "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
      "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom",
      "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
      "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
      "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
      "set_enabled", "set_focus", "set_focusable", "set_fullscreen",
      "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events", "set_max_size",
      "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon",
      "set_position", "set_progress_bar", "set_resizable", "set_shadow",
      "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar",
      "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces",
      "show", "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize",
      "unmaximize", "unminimize"},
     {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position",
      "allow-outer-position", "allow-inner-size", "allow-outer-size", "allow-is-fullscreen",
      "allow-is-minimized", "allow-is-maximized", "allow-is-focused", "allow-is-decorated",
      "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable",
      "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
      "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point",
      "allow-available-monitors", "allow-cursor-position", "allow-theme",
      "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
      "allow-internal-toggle-maximize"}},
    {"dialog", {"message", "open", "save"}, {"allow-message", "allow-save", "allow-open"}},
    {"process", {"exit", "restart"}, {"allow-exit", "allow-restart"}},
    {"updater",
     {"check", "download", "download_and_install", "install"},
     {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
    {"window-state",
     {"filename", "restore_state", "save_window_state"},
     {"allow-filename", "allow-restore-state", "allow-save-window-state"}},
}};

// Members here are default sets of other services, written as service key plus ":default". A new
// "core:" row in kPairServices is not part of the core default until it is named here as well.
const Names kCoreDefaults = {
    "core:path:default",   "core:event:default",     "core:window:default",
    "core:webview:default", "core:app:default",      "core:image:default",
    "core:resources:default", "core:menu:default",   "core:tray:default"};

// Commands whose allow and deny halves name just the command itself. read_text_file_lines and
// write_file are left out because build_fs defines their pairs by hand; listing either here too
// would make insert_permission throw.
const Names kFsPairCommands = {
    "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
    "read_dir", "read_file", "read_text_file", "read_text_file_lines_next", "remove", "rename",
    "seek", "size", "start_accessing_security_scoped_resource", "stat",
    "stop_accessing_security_scoped_resource", "truncate", "unwatch", "watch", "write",
    "write_text_file"};

// An allow permission over several commands. Its identifier is used as it stands, with no "allow-"
// prefix, and it gets no deny counterpart.
struct Group {
  std::string_view identifier;
  Names commands;
};
// The groups overlap on purpose and none is derived from another, so a new file command must be
// added to each group that should have it. write-files is write-all without mkdir; read-files is
// read-all without read_dir, watch and unwatch. The sets in build_fs use only read-all, read-meta
// and write-all.
const std::array<Group, 6> kFsGroups = {{
    {"read-all",
     {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch",
      "unwatch"}},
    {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
    {"read-files",
     {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}},
    {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
    {"write-all",
     {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
      "write_file", "write_text_file"}},
    {"write-files",
     {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
      "write_file", "write_text_file"}},
}};

// Each name yields three scope permissions and six sets, so the 24 names give 72 and 144. The
// upper-case form becomes the path variable, so a name must match its variable letter for letter.
// "app" must stay out: build_fs defines its scopes separately and a second definition would throw.
const Names kBaseFolders = {
    "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",    "cache",
    "config",   "data",      "desktop", "document",     "download", "exe",      "font",
    "home",     "localdata", "log",     "picture",      "public",   "resource", "runtime",
    "temp",     "template",  "video"};

// The application's own folders that the "app" scope permissions cover, in order.
const Names kAppFolders = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE",
                               "$APPLOG"};

const Names kLinuxWebviewData = {
    "CacheStorage/**", "cookies",   "hsts-storage.sqlite", "serviceworkers/**",
    "WebKitCache/**",  "databases/**", "localstorage/**",  "mediakeys/**",
    "storage/**"};

// Maps a command name to the form used in identifiers: "emit_to" becomes "emit-to". Characters
// other than the underscore stay as they are, so two commands that differ only in "_" and "-"
// would clash.
std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

// "appdata" becomes "$APPDATA"; no separator is put between words. The cast to unsigned char is
// needed because toupper is undefined for negative values other than EOF, which a signed char
// could give.
std::string variable_of(std::string_view folder) {
  std::string out = "$";
  for (char c : folder) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void insert_permission(ServiceManifest& m, Permission p) {
  // The identifier is copied first because p is moved from in the next statement, while the key
  // and the error message both still need it.
  const std::string id = p.identifier;
  if (!m.permissions.emplace(id, std::move(p)).second)
    throw std::logic_error("permission defined twice: " + id);
}

// Duplicates are checked within permission_sets only, separately from the permissions. id is
// copied into the set because it is used again as the key and in the message.
void insert_set(ServiceManifest& m, std::string id, std::vector<std::string> members) {
  PermissionSet s{id, "", std::move(members)};
  if (!m.permission_sets.emplace(id, std::move(s)).second)
    throw std::logic_error("permission set defined twice: " + id);
}

// Fills only the command allow list and leaves the scope fields at their defaults, so the result
// says which commands may run but nothing about paths.
Permission allowing(std::string id, std::vector<std::string> commands) {
  Permission p;
  p.identifier = std::move(id);
  p.commands_allow = std::move(commands);
  return p;
}

// The mirror of allowing: the commands go to the deny list and the allow list stays empty.
Permission denying(std::string id, std::vector<std::string> commands) {
  Permission p;
  p.identifier = std::move(id);
  p.commands_deny = std::move(commands);
  return p;
}

Permission scope_allowing(std::string id, std::vector<std::string> paths) {
  Permission p;
  p.identifier = std::move(id);
  // The scope list is optional and starts out absent; it must be created before the loop can
  // append through it. An empty paths argument would therefore give a present but empty list, not
  // an absent one.
  p.scope_allow.emplace();
  for (auto& path : paths) p.scope_allow->push_back({std::move(path)});
  return p;
}

// For "emit_to" this adds "allow-emit-to" and "deny-emit-to", both holding the command "emit_to"
// with its underscore. Only the identifier is dashed. A command listed twice throws at the first
// repeated insert.
void add_pairs(ServiceManifest& m, Names commands) {
  for (auto c : commands) {
    insert_permission(m, allowing("allow-" + dashed(c), {std::string(c)}));
    insert_permission(m, denying("deny-" + dashed(c), {std::string(c)}));
  }
}

// The result goes into the manifest's own default_set field and not into permission_sets, so it
// takes no part in the duplicate check of insert_set.
PermissionSet default_set(Names members) {
  return PermissionSet{"default", "", std::vector<std::string>(members.begin(), members.end())};
}

// Builds the file service in layers: command permissions, path scopes, then sets that pair one
// with the other. Members are plain strings that are not checked against the permissions here, so
// renaming a permission means renaming it in the sets as well.
ServiceManifest build_fs() {
  ServiceManifest m;
  m.default_set = default_set(
      {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});
  add_pairs(m, kFsPairCommands);
  // These two allow more than their deny halves refuse: reading lines needs
  // its continuation command, and writing a file goes through open + write.
  insert_permission(m, allowing("allow-read-text-file-lines",
                                {"read_text_file_lines", "read_text_file_lines_next"}));
  insert_permission(m, denying("deny-read-text-file-lines", {"read_text_file_lines"}));
  insert_permission(m, allowing("allow-write-file", {"write_file", "open", "write"}));
  insert_permission(m, denying("deny-write-file", {"write_file"}));
  // The sets further down refer to these identifiers, for example "read-all" in "allow-home-read".
  for (const Group& g : kFsGroups)
    insert_permission(m, allowing(std::string(g.identifier),
                                  std::vector<std::string>(g.commands.begin(), g.commands.end())));
  // Holds no command and no path list, so by itself it names nothing to allow.
  insert_permission(m, allowing("scope", {}));

  for (auto d : kBaseFolders) {
    const std::string var = variable_of(d);
    const std::string base = "scope-" + std::string(d);
    insert_permission(m, scope_allowing(base, {var, var + "/*"}));
    insert_permission(m, scope_allowing(base + "-index", {var}));
    insert_permission(m, scope_allowing(base + "-recursive", {var, var + "/**"}));
  }
  // "app" stands for five folders at once, so one permission of each kind collects the patterns of
  // them all: ten entries for the plain and recursive forms, five for the index. That is why the
  // loop above cannot produce it.
  std::vector<std::string> app, app_index, app_recursive;
  for (auto f : kAppFolders) {
    const std::string folder(f);
    app.insert(app.end(), {folder, folder + "/*"});
    app_index.push_back(folder);
    app_recursive.insert(app_recursive.end(), {folder, folder + "/**"});
  }
  insert_permission(m, scope_allowing("scope-app", app));
  insert_permission(m, scope_allowing("scope-app-index", app_index));
  insert_permission(m, scope_allowing("scope-app-recursive", app_recursive));

  // The webview's data lies in different places on each platform, so there is one deny permission
  // per platform, limited by its platforms field. Both carry only denied paths and no commands.
  Permission windows;
  windows.identifier = "deny-webview-data-windows";
  windows.scope_deny = std::vector<ScopeEntry>{{"$APPLOCALDATA/EBWebView/**"}};
  windows.platforms = std::vector<Platform>{Platform::Windows};
  insert_permission(m, std::move(windows));
  Permission linux_data;
  linux_data.identifier = "deny-webview-data-linux";
  // scope_deny is an optional list, and appending through it while it is absent would be undefined
  // behaviour.
  linux_data.scope_deny.emplace();
  for (auto sub : kLinuxWebviewData)
    linux_data.scope_deny->push_back({"$APPLOCALDATA/" + std::string(sub)});
  linux_data.platforms = std::vector<Platform>{Platform::Linux};
  insert_permission(m, std::move(linux_data));

  // From here "app" can be treated like a base folder, because its three scope permissions follow
  // the same naming. The 25 names give 150 sets.
  std::vector<std::string> all_folders(kBaseFolders.begin(), kBaseFolders.end());
  all_folders.push_back("app");
  for (const auto& d : all_folders) {
    const std::string scope = "scope-" + d;
    insert_set(m, "allow-" + d + "-meta", {"read-meta", scope + "-index"});
    insert_set(m, "allow-" + d + "-meta-recursive", {"read-meta", scope + "-recursive"});
    insert_set(m, "allow-" + d + "-read", {"read-all", scope});
    insert_set(m, "allow-" + d + "-read-recursive", {"read-all", scope + "-recursive"});
    insert_set(m, "allow-" + d + "-write", {"write-all", scope});
    insert_set(m, "allow-" + d + "-write-recursive", {"write-all", scope + "-recursive"});
  }
  // With the index scope, mkdir is paired with the five application folders themselves and not
  // with paths below them.
  insert_set(m, "create-app-specific-dirs", {"allow-mkdir", "scope-app-index"});
  // Names single command permissions instead of read-all, so open, read, seek, the stat family and
  // watching are not included.
  insert_set(m, "read-app-specific-dirs-recursive",
             {"allow-read-dir", "allow-read-file", "allow-read-text-file",
              "allow-read-text-file-lines", "allow-read-text-file-lines-next", "allow-exists",
              "scope-app-recursive"});
  // Names both platform permissions; the platforms field of each tells where it applies.
  insert_set(m, "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
  return m;
}

}  // namespace

// Creates a fresh catalogue on each call. The simple services come from the table, and the loop
// must run before the dialog additions, because at throws when the "dialog" entry does not exist
// yet. A duplicate identifier ends the build with logic_error.
PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;
  ServiceManifest core;
  core.default_set = default_set(kCoreDefaults);
  // "core" has a default set but no permissions of its own; its members belong to the "core:"
  // services added by the loop.
  catalogue.emplace("core", std::move(core));
  for (const PairService& s : kPairServices) {
    ServiceManifest m;
    m.default_set = default_set(s.defaults);
    add_pairs(m, s.commands);
    catalogue.emplace(std::string(s.key), std::move(m));
  }
  // The ask and confirm dialogs are the message dialog with other buttons.
  ServiceManifest& dialog = catalogue.at("dialog");
  // All of these carry the command "message", the same as allow-message and deny-message. Denying
  // ask therefore names the plain message dialog's command too; the three cannot be told apart at
  // command level.
  insert_permission(dialog, allowing("allow-ask", {"message"}));
  insert_permission(dialog, allowing("allow-confirm", {"message"}));
  insert_permission(dialog, denying("deny-ask", {"message"}));
  insert_permission(dialog, denying("deny-confirm", {"message"}));
  catalogue.emplace("fs", build_fs());
  return catalogue;
}

}  // namespace velmor
