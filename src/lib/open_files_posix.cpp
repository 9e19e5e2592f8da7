// The start-up files on a POSIX system: its path rules and its file system.

#include <sys/stat.h>

#include "velmor/host/open_files.hpp"
#include "velmor/shell/page_path.hpp"

namespace velmor::host {

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> collect_open_files(const std::vector<std::string>& args,
                                            const std::optional<std::string>& base) {
  std::vector<std::string> out = collect_open_files(args, base, PathStyle::Posix, is_regular_file);
  // One file is one text, whichever way it was named, and its bytes cross to the page intact.
  for (auto& path : out) path = shell::page_path_of(path);
  return out;
}

}  // namespace velmor::host
