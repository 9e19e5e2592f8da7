#pragma once
// The running program as a process: its arguments, and starting it afresh.

#include <string>
#include <vector>

namespace velmor::shell {

/// The running program's own arguments, after its path.
std::vector<std::string> current_program_args();

/// Replaces this process with a fresh start of the same program with the
/// same arguments. Returns only when that fails, with the error's text.
std::string exec_current_program();

}  // namespace velmor::shell
