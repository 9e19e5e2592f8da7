// Who may call what: the catalogue of the permissions the shell's services
// declare, the window "main"'s table resolved from it, the file scope, and the
// command authority the shell asks before any service command runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// ---------------------------------------------------------------- catalogue

enum class Platform { Linux, Windows, Macos, Android, Ios };

/// The platform this build runs on.
Platform current_platform();

/// A scope entry: one path pattern (the JSON object {"path": pattern}).
struct ScopeEntry {
  std::string path;
  bool operator==(const ScopeEntry&) const = default;
};

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::optional<std::uint64_t> version;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<ScopeEntry>> scope_allow;
  std::optional<std::vector<ScopeEntry>> scope_deny;
  /// None: every platform.
  std::optional<std::vector<Platform>> platforms;

  bool applies_to(Platform platform) const;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  /// Identifiers of the same service; "service:default" references in "core".
  std::vector<std::string> permissions;
};

struct ServiceManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  /// Absent in every manifest; kept as JSON text when present.
  std::optional<std::string> global_scope_schema;
};

/// Service key ("core", "core:window", "fs", ...) to its manifest, in byte order.
using PermissionCatalogue = std::map<std::string, ServiceManifest>;

/// Expands the compiled-in compact description into the full catalogue.
PermissionCatalogue build_permission_catalogue();

/// The command of "core:app" that answers the version of the shell itself.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

/// The identifiers of the window "main"'s one grant.
std::span<const std::string_view> main_window_grant();

/// Command keys and scopes that a list of identifiers yields.
struct ResolvedGrant {
  std::vector<std::string> allowed;  ///< sorted, unique "plugin:svc|cmd"
  std::vector<std::string> denied;   ///< sorted, unique
  std::vector<ScopeEntry> scope_allow;
  std::vector<ScopeEntry> scope_deny;
};

/// Resolves identifiers ("core:default", "fs:allow-read-file", "dialog:allow-open")
/// through the catalogue for `platform`. Throws std::invalid_argument naming an
/// identifier that the catalogue does not hold.
ResolvedGrant resolve_grant(const PermissionCatalogue& catalogue,
                            std::span<const std::string_view> identifiers,
                            Platform platform = current_platform());

/// "plugin:" + service key without a leading "core:" + "|" + command.
std::string command_key(std::string_view service_key, std::string_view command);

// ------------------------------------------------------------- file scope

/// Glob over a whole path: "**" any number of whole segments, "*" any
/// characters within a segment, "?" one such character; "/" and "\" both
/// separate. With `literal_leading_dot` false, wildcards match dot-names too.
bool glob_match(std::string_view pattern, std::string_view path,
                bool literal_leading_dot = false);

struct FileScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool require_literal_leading_dot = false;

  /// Matches an already resolved path: deny patterns first, then allow.
  bool admits(std::string_view resolved_path) const;

  /// Resolves the path (a symbolic link to its target, an existing path to
  /// its canonical form) and checks it. None when admitted; otherwise the
  /// error text "forbidden path: " + path as given.
  std::optional<std::string> check(std::string_view path) const;
};

// --------------------------------------------------------- permission table

/// One grant of a command key.
struct CommandGrant {
  bool local_origin = true;                 ///< local pages; otherwise remote_urls
  std::vector<std::string> remote_urls;     ///< unused in this build
  std::vector<std::string> windows;         ///< glob patterns over window labels
  std::vector<std::string> webviews;        ///< glob patterns over webview labels
};

/// The shell's view of what the window "main" may call.
struct PermissionTable {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  /// Service scopes; only "fs" here.
  std::map<std::string, FileScope> service_scopes;
};

/// Builds the window "main"'s table from the catalogue: 110 allowed keys, one
/// local grant each for the window "main", no denied key, and the "fs" scope
/// allow ["**", "**/*"], deny [].
PermissionTable build_main_permission_table(const PermissionCatalogue& catalogue);

// ---------------------------------------------------------------- authority

/// The shell's own command that fetches a data channel's payload; passes
/// without a table entry, from the local origin only.
inline constexpr std::string_view kChannelFetchCommand = "plugin:channel|fetch";

/// Who sent a request.
struct Caller {
  std::string_view origin;            ///< the page's origin, e.g. "velmor://localhost"
  std::string_view window = "main";
  std::string_view webview = "main";
};

struct Verdict {
  enum class Kind { Allowed, HostCommand, Refused };
  Kind kind = Kind::Refused;
  /// For Refused: "Command <name> not allowed by ACL".
  std::string error;

  bool allowed() const { return kind != Kind::Refused; }
  explicit operator bool() const { return allowed(); }
};

/// Checks every command of the page against the permission table.
class Authority {
 public:
  /// `local_origin` is the shell's own origin without a trailing "/".
  Authority(PermissionTable table, std::string local_origin);

  /// Host commands (no "plugin:" prefix) from the local origin: HostCommand;
  /// granted service commands: Allowed; anything else: Refused with the text
  /// "Command {} not allowed by ACL", the placeholder being `command`.
  Verdict authorize(std::string_view command, const Caller& caller) const;
  /// Shorthand for the window and webview "main".
  Verdict authorize(std::string_view command, std::string_view origin) const;

  /// The file service's check of one path: none, or "forbidden path: " + path.
  std::optional<std::string> check_path(std::string_view path) const;

  bool is_local_origin(std::string_view origin) const;
  const PermissionTable& table() const { return table_; }

 private:
  PermissionTable table_;
  std::string local_origin_;
};

/// The refusal text for a command.
std::string not_allowed_text(std::string_view command);

}  // namespace velmor
