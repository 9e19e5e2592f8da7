/*
 * Checks the permission rules from the catalogue up to the final verdict on a command. The
 * catalogue is compared with counts and lists written out by hand, then its identifiers are
 * resolved into command keys and file scopes. Pattern matching and file scopes are tried on their
 * own before the Authority tests put a whole table behind a caller's origin and window. The
 * expected values are meant to be independent of the code under test, so a deliberate change to
 * the permissions has to be repeated here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support.hpp"
#include "velmor/acl.hpp"

namespace {

using velmor::Platform;

// Built on first use and then shared by the tests, which only read it. Returning a reference also
// lets them keep references into its entries.
const velmor::PermissionCatalogue& catalogue() {
  static const velmor::PermissionCatalogue c = velmor::build_permission_catalogue();
  return c;
}

// Spells keys the way the tables do: service "fs" with command "open" gives "plugin:fs|open".
std::vector<std::string> keys_of(std::string_view service, std::vector<std::string_view> commands) {
  std::vector<std::string> out;
  for (auto c : commands) out.push_back("plugin:" + std::string(service) + "|" + std::string(c));
  return out;
}

// What the window "main" may call, written out by hand from the product's
// list of service commands (not derived from the catalogue).
std::set<std::string> expected_main_keys() {
  // The service name is part of each key, so "open" under "dialog" and "open" under "fs" remain
  // two entries.
  std::set<std::string> all;
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> lists = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", velmor::kShellVersionCommand}},
      {"dialog", {"open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"open", "read_file", "write", "write_file", "write_text_file"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
      {"window",
       {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
        "destroy", "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "scene_identifier", "set_title", "theme", "title"}},
  };
  // The window list has 31 commands where that service's default set has 28 permissions, so main
  // is granted more than the defaults.
  for (const auto& [service, commands] : lists)
    for (auto& k : keys_of(service, commands)) all.insert(k);
  return all;
}

TEST(PermissionTable, MainWindowTableIsTheListedKeysWithOneLocalGrantEach) {
  const auto table = velmor::build_main_permission_table(catalogue());
  std::set<std::string> got;
  for (const auto& [key, grants] : table.allowed) {
    got.insert(key);
    // Fatal, because the lines below index the first grant.
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].local_origin);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    // The grant is tied to the window label alone; no webview is named.
    EXPECT_TRUE(grants[0].webviews.empty());
  }
  // The lists above add up to 110 keys. Checking the count first gives a short failure before the
  // full comparison of the sets.
  EXPECT_EQ(got.size(), 110u);
  EXPECT_EQ(got, expected_main_keys());
  EXPECT_TRUE(table.denied.empty());
  // A missing "fs" scope makes at() throw, which fails the test.
  const auto& fs = table.service_scopes.at("fs");
  // Both patterns are needed in the expected value, in this order, since the vectors are compared
  // element by element.
  EXPECT_EQ(fs.allow, (std::vector<std::string>{"**", "**/*"}));
  EXPECT_TRUE(fs.deny.empty());
}

TEST(PermissionCatalogue, ServiceSizes) {
  struct Size {
    std::string_view key;
    std::size_t permissions, sets, defaults;
  };
  // Rows must stay sorted by key, because the loop below walks them in step with the catalogue.
  const std::vector<Size> sizes = {
      {"core", 0, 0, 9},          {"core:app", 32, 0, 8},       {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},   {"core:menu", 44, 0, 22},     {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1}, {"core:tray", 24, 0, 12},    {"core:webview", 36, 0, 4},
      {"core:window", 158, 0, 28}, {"dialog", 10, 0, 3},        {"fs", 138, 153, 3},
      {"process", 4, 0, 2},       {"updater", 8, 0, 4},         {"window-state", 6, 0, 3},
  };
  // Fatal, because the iterator advances once per row and would run past the end of a smaller
  // catalogue.
  ASSERT_EQ(catalogue().size(), sizes.size());
  std::size_t permissions = 0, sets = 0, defaults = 0;
  auto it = catalogue().begin();
  for (const Size& s : sizes) {
    ASSERT_EQ(it->first, s.key) << "service keys are in byte order";
    const auto& m = it->second;
    EXPECT_EQ(m.permissions.size(), s.permissions) << s.key;
    EXPECT_EQ(m.permission_sets.size(), s.sets) << s.key;
    // Fatal, because the default set is dereferenced right after.
    ASSERT_TRUE(m.default_set.has_value()) << s.key;
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->permissions.size(), s.defaults) << s.key;
    EXPECT_FALSE(m.global_scope_schema.has_value());
    for (const auto& [id, p] : m.permissions) {
      // Each permission repeats its own map key as its identifier, so the two cannot drift apart
      // unnoticed.
      EXPECT_EQ(p.identifier, id);
      EXPECT_FALSE(p.description.has_value());
    }
    permissions += m.permissions.size();
    sets += m.permission_sets.size();
    defaults += m.default_set->permissions.size();
    ++it;
  }
  // The totals also guard the table itself: a row changed to suit a changed service still has to
  // be matched here.
  EXPECT_EQ(permissions, 496u);
  EXPECT_EQ(sets, 153u);
  EXPECT_EQ(defaults, 116u);
}

// Returns only the allowed keys; tests that look at denials or scopes call resolve_grant
// themselves.
std::vector<std::string> resolve(std::vector<std::string_view> ids,
                                 Platform platform = Platform::Linux) {
  return velmor::resolve_grant(catalogue(), ids, platform).allowed;
}

TEST(PermissionCatalogue, IdentifiersResolveToCommandKeys) {
  // Three permission names lead to the same command key, so granting one of them grants what the
  // others do.
  for (auto id : {"dialog:allow-ask", "dialog:allow-confirm", "dialog:allow-message"})
    EXPECT_EQ(resolve({id}), std::vector<std::string>{"plugin:dialog|message"}) << id;
  const auto denied = velmor::resolve_grant(catalogue(), std::vector<std::string_view>{"dialog:deny-ask"});
  EXPECT_EQ(denied.denied, std::vector<std::string>{"plugin:dialog|message"});
  EXPECT_TRUE(denied.allowed.empty());

  // Allowing and denying are not mirror images. The allowance brings "open" and "write" along with
  // "write_file", while the denial below covers "write_file" alone.
  EXPECT_EQ(resolve({"fs:allow-write-file"}),
            (std::vector<std::string>{"plugin:fs|open", "plugin:fs|write", "plugin:fs|write_file"}));
  EXPECT_EQ(velmor::resolve_grant(catalogue(), std::vector<std::string_view>{"fs:deny-write-file"}).denied,
            std::vector<std::string>{"plugin:fs|write_file"});
  // The sum of the default sets of the services under "core:": 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 +
  // 28 = 92.
  EXPECT_EQ(resolve({"core:default"}).size(), 92u);

  // The window's default set holds queries only; its setters are separate.
  for (const auto& key : resolve({"core:window:default"}))
    EXPECT_FALSE(key.starts_with("plugin:window|set_")) << key;
  // An unknown permission of a known service and an unknown service both throw, so a misspelt
  // identifier cannot quietly resolve to nothing.
  EXPECT_THROW(resolve({"fs:allow-everything"}), std::invalid_argument);
  EXPECT_THROW(resolve({"nope:default"}), std::invalid_argument);
}

TEST(PermissionCatalogue, WebviewDataDenialsPerPlatform) {
  const auto& fs = catalogue().at("fs");
  const auto& win = fs.permissions.at("deny-webview-data-windows");
  const auto& lin = fs.permissions.at("deny-webview-data-linux");
  // The denial is a pattern over a whole folder here, while the Linux list below mixes folder
  // patterns with single files.
  EXPECT_EQ(*win.scope_deny, std::vector<velmor::ScopeEntry>{{"$APPLOCALDATA/EBWebView/**"}});
  const std::vector<velmor::ScopeEntry> linux_members = {
      {"$APPLOCALDATA/CacheStorage/**"},      {"$APPLOCALDATA/cookies"},
      {"$APPLOCALDATA/hsts-storage.sqlite"},  {"$APPLOCALDATA/serviceworkers/**"},
      {"$APPLOCALDATA/WebKitCache/**"},       {"$APPLOCALDATA/databases/**"},
      {"$APPLOCALDATA/localstorage/**"},      {"$APPLOCALDATA/mediakeys/**"},
      {"$APPLOCALDATA/storage/**"}};
  // Order counts in this comparison, so the list has to follow the order in the catalogue.
  EXPECT_EQ(*lin.scope_deny, linux_members);

  const std::vector<std::string_view> deny_default = {"fs:deny-default"};
  // The same identifier is resolved twice and only the platform differs, so each result must hold
  // its own platform's entries and none of the other's.
  const auto on_windows = velmor::resolve_grant(catalogue(), deny_default, Platform::Windows);
  EXPECT_EQ(on_windows.scope_deny, *win.scope_deny);
  const auto on_linux = velmor::resolve_grant(catalogue(), deny_default, Platform::Linux);
  EXPECT_EQ(on_linux.scope_deny, linux_members);
}

TEST(PermissionCatalogue, FileScopePermissionsAndSets) {
  const auto& fs = catalogue().at("fs");
  const auto& rec = fs.permissions.at("scope-home-recursive");
  EXPECT_EQ(*rec.scope_allow, (std::vector<velmor::ScopeEntry>{{"$HOME"}, {"$HOME/**"}}));
  const auto& app = fs.permissions.at("scope-app");
  // Fatal, because entries up to index 9 are read below.
  ASSERT_EQ(app.scope_allow->size(), 10u);
  EXPECT_EQ((*app.scope_allow)[0].path, "$APPCONFIG");
  EXPECT_EQ((*app.scope_allow)[1].path, "$APPCONFIG/*");
  EXPECT_EQ((*app.scope_allow)[9].path, "$APPLOG/*");
  // This set joins a permission for the commands with one for the folder; the set itself only
  // stores their names.
  EXPECT_EQ(fs.permission_sets.at("allow-download-write-recursive").permissions,
            (std::vector<std::string>{"write-all", "scope-download-recursive"}));
  // Resolving one set yields both parts at once: the scope entries and the keys of 14 commands.
  const auto read = velmor::resolve_grant(catalogue(), std::vector<std::string_view>{"fs:allow-temp-read"});
  EXPECT_EQ(read.scope_allow, (std::vector<velmor::ScopeEntry>{{"$TEMP"}, {"$TEMP/*"}}));
  EXPECT_EQ(read.allowed.size(), 14u);
}

TEST(Glob, Matching) {
  struct Case {
    std::string_view pattern, path;
    bool literal_dot, matches;
  };
  const std::vector<Case> cases = {
      {"**", "/home/u/.config/velmor/x.json", false, true},
      {"**", "C:\\Users\\u\\.hidden", false, true},
      {"**", "", false, true},
      {"**/*", "/home/u/.bashrc", false, true},
      {"**/*", "a\\b", false, true},     // "\" separates like "/"
      {"**/*", "file.json", false, false},  // one segment only
      {"*", "a/b", false, false},
      {"*", "a\\b", false, false},
      {"/home/*/.cache", "/home/u/.cache", false, true},
      {"/home/*", "/home/.secret", false, true},
      {"/home/*", "/home/.secret", true, false},
      {"**", "/home/.secret/x", true, false},
      {"$APPLOCALDATA/EBWebView/**", "$APPLOCALDATA/EBWebView/Default/Cookies", false, true},
      {"$APPLOCALDATA/EBWebView/**", "$APPLOCALDATA/Other/file", false, false},
      {"/data/?.txt", "/data/a.txt", false, true},
      {"/data/?.txt", "/data/ab.txt", false, false},
      {"main", "main", false, true},
      {"main", "main2", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velmor::glob_match(c.pattern, c.path, c.literal_dot), c.matches)
        << c.pattern << " vs " << c.path << (c.literal_dot ? " (literal dot)" : "");
}

TEST(FileScope, DenyComesBeforeAllowAndLinksAreFollowed) {
  velmor_test::TempDir dir;
  // Paths are judged in canonical form, so the denial pattern must start from a canonical root
  // too. Otherwise a temporary folder that is itself reached through a link would not match it.
  const auto root = std::filesystem::canonical(dir.path());
  velmor_test::write_file(root / "open" / "a.json", "{}");
  velmor_test::write_file(root / "secret" / "key", "x");
  // The link sits in the open folder but leads into the denied one.
  std::filesystem::create_symlink(root / "secret" / "key", root / "open" / "link");

  // The allowance covers everything, so any refusal below comes from the denial.
  velmor::FileScope scope{{"**"}, {root.string() + "/secret/**"}, false};
  EXPECT_EQ(scope.check((root / "open" / "a.json").string()), std::nullopt);
  // The file does not exist yet; a path has to pass without it so that new files can be written.
  EXPECT_EQ(scope.check((root / "open" / "new-file.json").string()), std::nullopt);
  EXPECT_EQ(scope.check((root / "secret" / "key").string()),
            "forbidden path: " + (root / "secret" / "key").string());
  // A link is judged by where it points.
  EXPECT_EQ(scope.check((root / "open" / "link").string()),
            "forbidden path: " + (root / "open" / "link").string());
  // "..": canonical form first, so it cannot step around a denial.
  const auto sneaky = (root / "open" / ".." / "secret" / "key").string();
  // The message repeats the path as it was asked for, not the canonical form that decided the
  // matter.
  EXPECT_EQ(scope.check(sneaky), "forbidden path: " + sneaky);

  const auto table = velmor::build_main_permission_table(catalogue());
  const auto& main_scope = table.service_scopes.at("fs");
  // The samples include hidden names, a Windows path and a bare relative name, and the outcome
  // must not depend on whether the file exists.
  for (const std::string& path : std::vector<std::string>{"/home/u/.config/x", "C:\\Users\\u\\.x",
                                                          "relative.json",
                                                          (root / "open" / "a.json").string()})
    EXPECT_EQ(main_scope.check(path), std::nullopt) << path;
}

TEST(Authority, CommandsFromTheWindowMain) {
  const std::string origin = "velmor://localhost";
  // The origin string is declared first because the cases below hold views into it.
  const velmor::Authority authority(velmor::build_main_permission_table(catalogue()), origin);
  using Kind = velmor::Verdict::Kind;
  struct Case {
    std::string_view command;
    std::string_view origin;
    Kind kind;
  };
  // Names from the host's own dispatcher give HostCommand instead of Allowed, but only from the
  // app's origin, with or without the final slash. Service commands need a grant: "dialog" lists
  // only "open" and "save" for main, so "message" is refused although the catalogue knows it.
  const std::vector<Case> cases = {
      {"plugin:window|set_title", origin, Kind::Allowed},
      {"plugin:fs|read_file", origin, Kind::Allowed},
      {"plugin:dialog|message", origin, Kind::Refused},
      {"plugin:window|set_size", origin, Kind::Refused},
      {"plugin:fs|remove", origin, Kind::Refused},
      {"plugin:process|exit", origin, Kind::Refused},
      {"take_open_files", origin, Kind::HostCommand},
      {"reveal_in_folder", "velmor://localhost/", Kind::HostCommand},
      {"take_open_files", "https://example.org", Kind::Refused},
      {"plugin:window|set_title", "https://example.org", Kind::Refused},
      {velmor::kChannelFetchCommand, origin, Kind::Allowed},
      {velmor::kChannelFetchCommand, "https://example.org", Kind::Refused},
  };
  for (const Case& c : cases) {
    // Called without a window, authorize judges the command as coming from "main"; the grants name
    // no other window.
    const auto v = authority.authorize(c.command, c.origin);
    EXPECT_EQ(v.kind, c.kind) << c.command << " from " << c.origin;
    // Only a refusal carries a text; Allowed and HostCommand both leave it empty.
    EXPECT_EQ(v.error, c.kind == Kind::Refused
                           ? "Command " + std::string(c.command) + " not allowed by ACL"
                           : "");
  }
  // Another window would be refused everything.
  EXPECT_FALSE(authority.authorize("plugin:window|set_title", velmor::Caller{origin, "other", "other"}));
  // The authority also answers for file paths, and main's scope accepts a hidden name.
  EXPECT_EQ(authority.check_path("/any/.path"), std::nullopt);
}

TEST(Authority, DeniedTableWinsOverAllowed) {
  auto table = velmor::build_main_permission_table(catalogue());
  // The key stays in the allowed table as well, so a refusal can only come from the denied entry
  // taking precedence. The grant mirrors the allowed one: local origin, window "main".
  table.denied["plugin:fs|read_file"] = {velmor::CommandGrant{true, {}, {"main"}, {}}};
  const velmor::Authority authority(std::move(table), "velmor://localhost");
  EXPECT_EQ(authority.authorize("plugin:fs|read_file", "velmor://localhost").error,
            "Command plugin:fs|read_file not allowed by ACL");
}

}  // namespace
