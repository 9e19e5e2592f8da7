/*
 * Tells callers such as this_platform() that they run on Windows.
 */
#include "velmor/acl.hpp"

namespace velmor {

Platform current_platform() { return Platform::Windows; }

}  // namespace velmor
