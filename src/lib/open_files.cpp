/*
 * Picks the files to open from a launch's arguments and holds the path rules this needs. Each
 * argument that is not an option is joined to the base directory, if there is one, and then
 * offered to the probe. The rules work on text alone, so Windows paths can be handled on any
 * system; only the probe may look at the disk.
 */
#include "velmor/host/open_files.hpp"

namespace velmor::host {

namespace {
bool win_sep(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has_drive(std::string_view p) { return p.size() >= 2 && is_letter(p[0]) && p[1] == ':'; }

/// Length of the base's drive or UNC share prefix ("C:", "\\server\share").
size_t win_prefix_length(std::string_view p) {
  if (has_drive(p)) return 2;
  if (p.size() >= 2 && win_sep(p[0]) && win_sep(p[1])) {
    if (p.size() >= 3 && (p[2] == '.' || p[2] == '?') && p.size() >= 4 && win_sep(p[3])) {
      // Device or verbatim path: the prefix runs to the end of its next segment.
      size_t i = 4;
      while (i < p.size() && !win_sep(p[i])) ++i;
      // For "\\?\C:\a" this is 6, the length of "\\?\C:".
      return i;
    }
    size_t i = 2;
    while (i < p.size() && !win_sep(p[i])) ++i;  // server
    if (i < p.size()) ++i;
    while (i < p.size() && !win_sep(p[i])) ++i;  // share
    // For "\\server\share\dir" this is 14, the length of "\\server\share".
    return i;
  }
  return 0;
}
}  // namespace

bool is_absolute_path(std::string_view p, PathStyle style) {
  if (style == PathStyle::Posix) return !p.empty() && p[0] == '/';
  // "C:\a" is absolute, but "C:a" is not: it depends on the current directory of that drive.
  if (has_drive(p)) return p.size() >= 3 && win_sep(p[2]);
  if (p.size() >= 4 && win_sep(p[0]) && win_sep(p[1]) && (p[2] == '.' || p[2] == '?') && win_sep(p[3])) {
    return true;
  }
  if (p.size() >= 2 && win_sep(p[0]) && win_sep(p[1])) {
    // UNC: a server name, a separator and a share name.
    size_t i = 2;
    const size_t server = i;
    while (i < p.size() && !win_sep(p[i])) ++i;
    // "\\server" alone, or an empty server name, is not absolute.
    if (i == server || i >= p.size()) return false;
    const size_t share = ++i;
    while (i < p.size() && !win_sep(p[i])) ++i;
    return i > share;
  }
  return false;
}

std::string join_path(std::string_view base, std::string_view path, PathStyle style) {
  if (is_absolute_path(path, style)) return std::string(path);
  if (style == PathStyle::Posix) {
    if (base.empty()) return std::string(path);
    std::string out(base);
    if (out.back() != '/') out.push_back('/');
    out += path;
    return out;
  }
  if (has_drive(path)) return std::string(path);
  if (!path.empty() && win_sep(path[0])) {
    // "\x" joined to "C:\dir" gives "C:\x", and joined to "\\server\share\dir" gives
    // "\\server\share\x".
    return std::string(base.substr(0, win_prefix_length(base))) + std::string(path);
  }
  std::string out(base);
  // "C:" with "a.txt" must stay "C:a.txt"; an added separator would turn it into a path from the
  // drive's root.
  const bool bare_drive = base.size() == 2 && has_drive(base);
  if (!out.empty() && !bare_drive && !win_sep(out.back())) out.push_back('\\');
  out += path;
  return out;
}

std::vector<std::string> collect_open_files(const std::vector<std::string>& args,
                                            const std::optional<std::string>& base, PathStyle style,
                                            const FileProbe& probe) {
  std::vector<std::string> out;
  // Starts at 1 because the first argument is the program's own path.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '-') continue;
    const std::string path = base ? join_path(*base, arg, style) : arg;
    // An empty argument without a base ends here; with a base it has become the base directory and
    // is left to the probe.
    if (path.empty() || !probe(path)) continue;
    out.push_back(path);
  }
  return out;
}

}  // namespace velmor::host
