/*
 * Runs the host's own commands by name and answers each through the invocation's responder. A
 * false result leaves the invocation unanswered for the caller to deal with.
 */
#include "velmor/host/commands.hpp"

namespace velmor::host {

shell::Json take_open_files(OpenFiles& files) {
  shell::Json out = shell::Json::array();
  for (auto& path : files.take()) out.push_back(std::move(path));
  return out;
}

void reveal_in_folder(shell::Invocation& inv, FileManager& file_manager) {
  const auto path = shell::required_string_arg(inv, "path");
  // The argument helper has already answered with its error here.
  if (!path) return;
  const std::optional<std::string> file = existing_file_of(*path);
  if (!file) {
    inv.responder.reject("not found: " + *path);
    return;
  }
  // The answer may come after this function has returned, so the responder moves out of the
  // invocation. The shared pointer also keeps the callback copyable, as std::function requires.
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
