// The installer's argument vectors and the Windows command line they make:
// no archive or file work here, so every build (Windows too) has them.
#include "velmor/update_package.hpp"

namespace velmor {

InstallerCommand setup_program_command(const std::string& installer, const InstallOptions& o) {
  InstallerCommand c{installer, {}};
  if (o.mode == InstallMode::Passive) c.args.push_back("/P");
  if (o.mode == InstallMode::Quiet) c.args.push_back("/S");
  c.args.push_back("/UPDATE");
  if (o.restart && o.mode != InstallMode::BasicUi) {
    c.args.push_back("/R");
    c.args.push_back("/ARGS");
    c.args.insert(c.args.end(), o.program_args.begin(), o.program_args.end());
  }
  c.args.insert(c.args.end(), o.installer_args.begin(), o.installer_args.end());
  return c;
}

InstallerCommand windows_installer_command(const std::string& package, const InstallOptions& o,
                                           const std::optional<std::string>& system_root) {
  InstallerCommand c{system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe", {"/i", package}};
  c.args.push_back(o.mode == InstallMode::Passive ? "/passive" : o.mode == InstallMode::Quiet ? "/quiet" : "/qb+");
  c.args.push_back("/promptrestart");
  if (o.restart) {
    c.args.push_back("AUTOLAUNCHAPP=True");
    // Inside a property value msiexec reads a doubled quote as one.
    std::string value;
    for (const char ch : windows_command_line(o.program_args)) value += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    c.args.push_back("LAUNCHAPPARGS=\"" + value + "\"");
  }
  c.args.insert(c.args.end(), o.installer_args.begin(), o.installer_args.end());
  return c;
}

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char ch : arg) {
    if (ch == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote.
    out.append(ch == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += ch;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

std::string windows_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) {
    if (!line.empty()) line += ' ';
    line += quote_windows_argument(a);
  }
  return line;
}

}  // namespace velmor
