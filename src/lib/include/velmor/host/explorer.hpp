#pragma once
// Revealing a file with explorer (Windows).

#ifdef _WIN32
#include <string>

namespace velmor::host {

/// The full path of explorer in the Windows folder.
std::wstring explorer_path();

/// The command line that starts `program` with "/select," and the quoted path.
std::wstring explorer_command_line(const std::wstring& program, const std::string& path);

}  // namespace velmor::host
#endif
