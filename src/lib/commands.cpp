#include <sys/stat.h>

#include "velmor/host/commands.hpp"
#ifdef _WIN32
#include "velmor/shell/windows_text.hpp"
#else
#include "velmor/shell/page_path.hpp"
#endif

namespace velmor::host {

shell::Json take_open_files(OpenFiles& files) {
  shell::Json out = shell::Json::array();
  for (auto& path : files.take()) out.push_back(std::move(path));
  return out;
}

namespace {
// Whether the path's metadata can be read, the path used exactly as sent.
// A NUL inside it would cut the C string short and name another file.
bool path_exists(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(shell::to_wide(path).c_str(), GetFileExInfoStandard, &data) != 0;
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
#endif
}
}  // namespace

void reveal_in_folder(shell::Invocation& inv, FileManager& file_manager) {
  const auto path = shell::required_string_arg(inv, "path");
  if (!path) return;
#ifdef _WIN32
  const std::optional<std::string> file = path;
#else
  // The page's text for the file's bytes; a text that names no byte path names no file.
  const std::optional<std::string> file = shell::path_from_page(*path);
#endif
  if (!file || !path_exists(*file)) {
    inv.responder.reject("not found: " + *path);
    return;
  }
  auto responder = std::make_shared<shell::Responder>(std::move(inv.responder));
  file_manager.show_item(*file, [responder](std::optional<std::string> error) {
    if (error) {
      responder->reject(std::move(*error));
    } else {
      responder->resolve(nullptr);
    }
  });
}

bool app_invoke_handler(shell::Invocation& inv, OpenFiles& files, FileManager& file_manager) {
  if (inv.command == "take_open_files") {
    inv.responder.resolve(take_open_files(files));
    return true;
  }
  if (inv.command == "reveal_in_folder") {
    reveal_in_folder(inv, file_manager);
    return true;
  }
  return false;
}

}  // namespace velmor::host
