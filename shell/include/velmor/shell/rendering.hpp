#pragma once
// How the webview draws its page on this machine.

#include <filesystem>

namespace velmor::shell {

/// Whether the webview is to composite its page through GL. Not where GL can only be drawn by the
/// processor: a machine with no GPU render node in `dri_dir` (a virtual machine, a remote session)
/// or software GL asked for (`always_software`, the value of LIBGL_ALWAYS_SOFTWARE, or null).
/// There, compositing through the software GL paces frames about 40 ms apart and stalls them for
/// hundreds of milliseconds when a layer first shows, where the webview's own painting draws each
/// frame in time.
bool composite_through_gl(const std::filesystem::path& dri_dir, const char* always_software);

}  // namespace velmor::shell
