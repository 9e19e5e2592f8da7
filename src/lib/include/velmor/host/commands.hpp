#pragma once
// The host's own commands and its dispatcher.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velmor/host/open_files.hpp"
#include "velmor/shell/invoke.hpp"

namespace velmor::host {

/// Shows a file selected in the desktop's file manager.
class FileManager {
 public:
  virtual ~FileManager() = default;
  /// Starts showing `path` (which exists); calls `done` once with nothing on
  /// success or with the error text when no file manager could be started.
  virtual void show_item(const std::string& path,
                         std::function<void(std::optional<std::string> error)> done) = 0;
};

/// The desktop's file manager: the FileManager1 service on the session bus,
/// falling back to opening the folder with the desktop's opener.
std::unique_ptr<FileManager> make_desktop_file_manager();

/// The system's path of the file or folder that the page's path names, when
/// one exists there (its metadata can be read, the path used exactly as sent);
/// nothing otherwise, also for a path holding a NUL, which the system would cut
/// short to name another file. file_manager_linux.cpp / _windows.cpp.
std::optional<std::string> existing_file_of(const std::string& page_path);

/// `take_open_files`: the start-up files, once; an empty array afterwards.
shell::Json take_open_files(OpenFiles& files);

/// `reveal_in_folder` {path}: answers null, "not found: <path>", the start
/// failure's text, or the argument error.
void reveal_in_folder(shell::Invocation& inv, FileManager& file_manager);

/// The host's dispatcher: runs "take_open_files" and "reveal_in_folder"
/// (names compared exactly); false for any other name.
bool app_invoke_handler(shell::Invocation& inv, OpenFiles& files, FileManager& file_manager);

}  // namespace velmor::host
