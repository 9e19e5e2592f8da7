/*
 * Factories that hand the configuration to the shell as asset source, command authority and window
 * list.
 */
#pragma once
// The compiled-in configuration seen through the shell's interfaces.

#include <memory>

#include "velmor/host_context.hpp"
#include "velmor/shell/app.hpp"

namespace velmor::host {

std::shared_ptr<const shell::AssetSource> make_asset_source(std::shared_ptr<const HostContext> context);
std::shared_ptr<const shell::CommandAuthority> make_command_authority(std::shared_ptr<const Authority> authority);
// Builds a separate Authority; use the overload above to share one with other checks.
std::shared_ptr<const shell::CommandAuthority> make_command_authority(const HostContext& context);
std::vector<shell::WindowConfig> window_configs(const HostConfig& config);

}  // namespace velmor::host
