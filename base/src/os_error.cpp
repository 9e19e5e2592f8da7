/*
 * Appends the error number, in parentheses, to the C library's message for it.
 */
#include "velmor/base/os_error.hpp"

#include <cstring>

namespace velmor {

std::string os_error(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace velmor
