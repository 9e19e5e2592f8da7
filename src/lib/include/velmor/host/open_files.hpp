#pragma once
// The start-up file list: which arguments of a launch are files to open.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::host {

/// Path rules: the host runs on POSIX; the Windows rules are kept so a
/// hand-over from a Windows launch joins paths the same way.
enum class PathStyle { Posix, Windows };

bool is_absolute_path(std::string_view path, PathStyle style);

/// Joins a path that is not absolute to `base` by the rules of `style`
/// (Windows: a drive-relative path replaces the base, a rooted path keeps
/// only the base's drive or share). An absolute path is returned unchanged.
std::string join_path(std::string_view base, std::string_view path, PathStyle style);

/// Whether `path` names a regular file, links followed. Directories, FIFOs,
/// devices and sockets do not count: reading them would never end or means
/// nothing to an editor.
bool is_regular_file(const std::string& path);

using FileProbe = std::function<bool(const std::string& path)>;

/// Filters the arguments of a launch (program path first): drops options
/// (a leading "-"), joins relative paths to `base` when one is given, keeps
/// those that `probe` accepts, in order and with duplicates, as they were
/// joined.
std::vector<std::string> collect_open_files(const std::vector<std::string>& args,
                                            const std::optional<std::string>& base, PathStyle style,
                                            const FileProbe& probe);

/// The same for this system: POSIX rules and the file system; each file is
/// named by its own absolute path (links and "."/".." resolved) in the
/// page's form (page_path.hpp).
std::vector<std::string> collect_open_files(const std::vector<std::string>& args,
                                            const std::optional<std::string>& base = std::nullopt);

/// The application's managed state: the start-up files until the page takes
/// them.
class OpenFiles {
 public:
  explicit OpenFiles(std::vector<std::string> files) : files_(std::move(files)) {}
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  /// Hands the list over and leaves it empty.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    {
      std::lock_guard lock(mutex_);
      out.swap(files_);
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> files_;
};

}  // namespace velmor::host
