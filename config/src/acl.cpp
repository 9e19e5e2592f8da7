/*
 * Expands the identifiers granted to the main window into command keys and decides from them
 * whether a caller may run a command or touch a path. resolve_grant walks the catalogue's nested
 * permission sets into allowed and denied keys, and build_main_permission_table ties these keys to
 * local pages labelled "main". An Authority holds such a table together with the local origin and
 * consults it on each request. Origins, windows, webviews and file paths are compared by the same
 * glob matcher. In both the command and the path checks a matching denial beats an allowance, and
 * no match at all means refusal.
 */
#include "velmor/acl.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace velmor {

// Without a platform list the permission applies everywhere, while a list that is present but
// empty applies nowhere.
bool Permission::applies_to(Platform platform) const {
  return !platforms ||
         std::find(platforms->begin(), platforms->end(), platform) != platforms->end();
}

// The key must equal the command string that authorize looks up, character for character. Service
// "core:window" with command "close" gives "plugin:window|close", and "fs" with "read_file" gives
// "plugin:fs|read_file".
std::string command_key(std::string_view service_key, std::string_view command) {
  if (service_key.starts_with("core:")) service_key.remove_prefix(5);
  std::string key = "plugin:";
  key += service_key;
  key += '|';
  key += command;
  return key;
}

// ------------------------------------------------------------- resolving

namespace {

// Granted identifiers start at depth 0 and each step into a set's members adds one, so depth 9
// throws. This limit is also what ends the recursion when sets contain each other.
constexpr std::size_t kMaxSetDepth = 8;

// Collects the result of one resolve_grant call. Commands go into sets, so a permission reached by
// two routes counts once; scope entries are appended as they come, duplicates included.
struct Resolver {
  const PermissionCatalogue& catalogue;
  Platform platform;
  std::set<std::string> allowed, denied;
  std::vector<ScopeEntry> scope_allow, scope_deny;

  [[noreturn]] static void unknown(std::string_view id) {
    throw std::invalid_argument("unknown permission: " + std::string(id));
  }

  void add_permission(const std::string& service, const Permission& p) {
    // A permission for another platform is skipped silently and adds nothing, neither its denials
    // nor its scopes.
    if (!p.applies_to(platform)) return;
    for (const auto& c : p.commands_allow) allowed.insert(command_key(service, c));
    for (const auto& c : p.commands_deny) denied.insert(command_key(service, c));
    if (p.scope_allow) scope_allow.insert(scope_allow.end(), p.scope_allow->begin(), p.scope_allow->end());
    if (p.scope_deny) scope_deny.insert(scope_deny.end(), p.scope_deny->begin(), p.scope_deny->end());
  }

  // The depth grows only here; add_local and add_qualified hand it on unchanged.
  void add_set(const std::string& service, const PermissionSet& set, std::size_t depth) {
    for (const auto& member : set.permissions) {
      // Members name their own service's identifiers, except in "core", whose
      // default set refers to other services' defaults by full name.
      if (member.find(':') != std::string::npos) add_qualified(member, depth + 1);
      else add_local(service, member, depth + 1);
    }
  }

  void add_local(const std::string& service, std::string_view name, std::size_t depth) {
    if (depth > kMaxSetDepth) throw std::invalid_argument("permission sets nest too deep");
    const auto it = catalogue.find(service);
    if (it == catalogue.end()) unknown(service + ":" + std::string(name));
    const ServiceManifest& m = it->second;
    // "default" lives in a field of its own, so this test comes before the maps and an entry of
    // that name in them is not reached.
    if (name == "default") {
      if (!m.default_set) unknown(service + ":default");
      add_set(service, *m.default_set, depth);
      return;
    }
    const std::string key(name);
    // Permissions are searched before sets, so a permission hides a set of the same name.
    if (auto p = m.permissions.find(key); p != m.permissions.end()) {
      add_permission(service, p->second);
    } else if (auto s = m.permission_sets.find(key); s != m.permission_sets.end()) {
      add_set(service, s->second, depth);
    } else {
      unknown(service + ":" + key);
    }
  }

  void add_qualified(std::string_view identifier, std::size_t depth) {
    // The last colon separates service and name, because service keys may hold colons themselves:
    // "core:window:allow-close" is "allow-close" of "core:window".
    const auto colon = identifier.rfind(':');
    if (colon == std::string_view::npos || colon == 0) unknown(identifier);
    add_local(std::string(identifier.substr(0, colon)), identifier.substr(colon + 1), depth);
  }
};

}  // namespace

// One unknown identifier throws std::invalid_argument and discards the whole result, so a misspelt
// grant cannot shrink the permissions unnoticed.
ResolvedGrant resolve_grant(const PermissionCatalogue& catalogue,
                            std::span<const std::string_view> identifiers, Platform platform) {
  Resolver r{catalogue, platform, {}, {}, {}, {}};
  for (auto id : identifiers) r.add_qualified(id, 0);
  return ResolvedGrant{{r.allowed.begin(), r.allowed.end()},
                       {r.denied.begin(), r.denied.end()},
                       std::move(r.scope_allow),
                       std::move(r.scope_deny)};
}

std::span<const std::string_view> main_window_grant() {
  // Static storage keeps the returned span valid after the function ends.
  static constexpr std::array<std::string_view, 12> kGrant = {
      "core:default",          "core:window:allow-set-title", "core:window:allow-close",
      "core:window:allow-destroy", "dialog:allow-open",       "dialog:allow-save",
      "fs:allow-read-file",    "fs:allow-write-file",         "fs:allow-write-text-file",
      "updater:default",       "process:allow-restart",       "window-state:default"};
  return kGrant;
}

PermissionTable build_main_permission_table(const PermissionCatalogue& catalogue) {
  const ResolvedGrant grant = resolve_grant(catalogue, main_window_grant());
  PermissionTable table;
  const CommandGrant main_only{true, {}, {"main"}, {}};
  for (const auto& key : grant.allowed) table.allowed[key] = {main_only};
  for (const auto& key : grant.denied) table.denied[key] = {main_only};
  table.service_scopes["fs"] = FileScope{{"**", "**/*"}, {}, false};
  return table;
}

// ------------------------------------------------------------------ glob

namespace {

// Both separators count on every platform, so a pattern written with "/" also fits a path written
// with "\".
bool is_sep(char c) { return c == '/' || c == '\\'; }

// A backtracking matcher over two borrowed views, which must outlive it. In its methods pi is an
// index into the pattern and si one into the path.
struct Glob {
  std::string_view pat;
  std::string_view path;
  bool literal_dot;

  bool segment_start(std::size_t i) const { return i == 0 || is_sep(path[i - 1]); }
  // A wildcard may not take a segment's leading "." when dots must be literal.
  bool hidden_at(std::size_t i) const {
    return literal_dot && i < path.size() && path[i] == '.' && segment_start(i);
  }
  // "**" is recursive only as a complete segment. In "a**" each star is an ordinary one and stops
  // at a separator.
  bool recursive_at(std::size_t pi) const {
    return pat.substr(pi, 2) == "**" && (pi == 0 || is_sep(pat[pi - 1])) &&
           (pi + 2 == pat.size() || is_sep(pat[pi + 2]));
  }

  bool match(std::size_t pi, std::size_t si) const {
    while (pi < pat.size()) {
      if (recursive_at(pi)) {
        // "**" takes whole segments: nothing, or up to the end of a segment.
        if (match(pi + 2, si)) return true;
        for (std::size_t e = si; e < path.size(); ++e) {
          // Any longer stretch would include this hidden segment too, so the search can stop.
          if (hidden_at(e)) return false;
          if ((e + 1 == path.size() || is_sep(path[e + 1])) && match(pi + 2, e + 1)) return true;
        }
        return false;
      }
      const char c = pat[pi];
      if (c == '*') {
        // Before a protected dot the star can only take nothing; the rest of the pattern has to
        // name the dot itself.
        if (hidden_at(si)) return match(pi + 1, si);
        // The rest is tried before the end test, so the star may take nothing, part of the segment
        // or all of it, but never a separator.
        for (std::size_t e = si;; ++e) {
          if (match(pi + 1, e)) return true;
          if (e == path.size() || is_sep(path[e])) return false;
        }
      }
      if (si >= path.size()) return false;
      if (c == '?') {
        if (is_sep(path[si]) || hidden_at(si)) return false;
      } else if (is_sep(c)) {
        if (!is_sep(path[si])) return false;
      } else if (c != path[si]) {
        return false;
      }
      ++pi;
      ++si;
    }
    // The match covers the whole path; characters left over are a mismatch.
    return si == path.size();
  }
};

}  // namespace

// Comparison is by byte and case-sensitive, so "?" takes one byte and not a whole multi-byte UTF-8
// character.
bool glob_match(std::string_view pattern, std::string_view path, bool literal_leading_dot) {
  return Glob{pattern, path, literal_leading_dot}.match(0, 0);
}

// ------------------------------------------------------------ file scope

bool FileScope::admits(std::string_view resolved_path) const {
  // Denials are checked first, so the order of patterns within either list does not affect the
  // answer.
  for (const auto& p : deny)
    if (glob_match(p, resolved_path, require_literal_leading_dot)) return false;
  for (const auto& p : allow)
    if (glob_match(p, resolved_path, require_literal_leading_dot)) return true;
  return false;
}

// Returns nothing when the path is admitted and the refusal text otherwise. The patterns are
// tested against the resolved path, while the text quotes the path as the caller gave it.
std::optional<std::string> FileScope::check(std::string_view path) const {
  namespace fs = std::filesystem;
  const std::string refused = "forbidden path: " + std::string(path);
  std::error_code ec;
  fs::path p{std::string(path)};
  // exists() follows links and is false for a dangling one, which would then be judged by the
  // link's own name. Replacing the link by its target first puts the target before the patterns.
  if (fs::is_symlink(p, ec)) {
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return refused;
    // A relative target counts from the link's folder: "/a/link" pointing to "b" becomes "/a/b".
    if (target.is_relative()) target = p.parent_path() / target;
    p = target;
  }
  // canonical() fails for a path that does not exist, so only existing ones go through it.
  if (fs::exists(p, ec)) {
    fs::path canonical = fs::canonical(p, ec);
    if (!ec) p = canonical;
  }
  if (admits(p.string())) return std::nullopt;
  return refused;
}

// ------------------------------------------------------------- authority

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

Authority::Authority(PermissionTable table, std::string local_origin)
    : table_(std::move(table)), local_origin_(std::move(local_origin)) {
  while (local_origin_.ends_with('/')) local_origin_.pop_back();
}

// The constructor has stripped the stored origin's trailing slashes, so one is dropped here before
// comparing. An empty stored origin makes no caller local.
bool Authority::is_local_origin(std::string_view origin) const {
  if (origin.ends_with('/')) origin.remove_suffix(1);
  return !local_origin_.empty() && origin == local_origin_;
}

namespace {

// A grant needs a fitting origin and then a fitting window or webview; one of the two is enough.
// With local_origin set its remote URLs are not looked at, and a grant that lists neither windows
// nor webviews fits nobody.
bool grant_matches(const CommandGrant& g, bool local, const Caller& caller) {
  bool origin_fits = false;
  if (g.local_origin) {
    origin_fits = local;
  } else {
    for (const auto& url : g.remote_urls)
      if (glob_match(url, caller.origin)) origin_fits = true;
  }
  if (!origin_fits) return false;
  for (const auto& w : g.windows)
    if (glob_match(w, caller.window)) return true;
  for (const auto& w : g.webviews)
    if (glob_match(w, caller.webview)) return true;
  return false;
}

bool any_grant(const std::map<std::string, std::vector<CommandGrant>>& grants,
               std::string_view command, bool local, const Caller& caller) {
  const auto it = grants.find(std::string(command));
  if (it == grants.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const CommandGrant& g) { return grant_matches(g, local, caller); });
}

}  // namespace

// The order matters: host commands and the channel fetch are settled for local pages before the
// table is consulted. A page from elsewhere gets neither shortcut, so even an unprefixed command
// from it needs a table entry.
Verdict Authority::authorize(std::string_view command, const Caller& caller) const {
  const bool local = is_local_origin(caller.origin);
  if (local && !command.starts_with("plugin:")) return {Verdict::Kind::HostCommand, {}};
  // The channel fetch carries data the shell already decided to send; it is
  // still only answered to the shell's own pages.
  if (local && command == kChannelFetchCommand) return {Verdict::Kind::Allowed, {}};
  // A denial counts only if it fits this caller; one written for another window leaves the
  // allowance standing.
  if (!any_grant(table_.denied, command, local, caller) &&
      any_grant(table_.allowed, command, local, caller))
    return {Verdict::Kind::Allowed, {}};
  return {Verdict::Kind::Refused, not_allowed_text(command)};
}

// For callers that know just the origin: window and webview are both taken to be "main".
Verdict Authority::authorize(std::string_view command, std::string_view origin) const {
  return authorize(command, Caller{origin, "main", "main"});
}

std::optional<std::string> Authority::check_path(std::string_view path) const {
  const auto it = table_.service_scopes.find("fs");
  // A table without an "fs" scope refuses every path.
  if (it == table_.service_scopes.end()) return "forbidden path: " + std::string(path);
  return it->second.check(path);
}

}  // namespace velmor
