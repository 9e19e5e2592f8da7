#pragma once
// The text of a system error, as every part of the host reports one.

#include <string>

namespace velmor {

/// "<description> (os error N)": the system's description of an errno value
/// and its number, which the page and the logs show as they stand.
std::string os_error(int error_number);

}  // namespace velmor
