/*
 * Chooses GL compositing only when the software override does not say yes and the given folder
 * holds a render node.
 */
#include "velmor/shell/rendering.hpp"

#include <string_view>
#include <system_error>

namespace velmor::shell {

namespace {

// The values GL's loader reads as "yes" in a boolean variable.
bool says_yes(const char* value) {
  if (!value) return false;
  const std::string_view v(value);
  return v == "1" || v == "true" || v == "y" || v == "yes";
}

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  // A folder that is missing or cannot be read sets ec, which ends the loop without throwing and
  // counts as no render node.
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

bool composite_through_gl(const std::filesystem::path& dri_dir, const char* always_software) {
  return !says_yes(always_software) && has_render_node(dri_dir);
}

}  // namespace velmor::shell
