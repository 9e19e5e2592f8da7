#pragma once
// The shell's own core commands: application information, events and the
// window, over the platform-neutral Application and Window.

#include "velmor/shell/app.hpp"

namespace velmor::shell {

/// Registers "plugin:app|version", "plugin:app|name", "plugin:event|listen",
/// "plugin:event|unlisten", "plugin:window|set_title", "plugin:window|title"
/// and "plugin:window|destroy" on the application's bridge.
void add_core_commands(Application& app);

}  // namespace velmor::shell
