/*
 * Connects the compiled-in host configuration to the interfaces the shell works with. Asset
 * requests and command checks go through small adapter objects that share ownership of the context
 * or authority behind them, so these live as long as the shell keeps an adapter. Window settings
 * are instead converted once into plain values.
 */
#include <cmath>

#include "velmor/host/adapters.hpp"

namespace velmor::host {

namespace {
class EmbeddedAssets final : public shell::AssetSource {
 public:
  explicit EmbeddedAssets(std::shared_ptr<const HostContext> c) : context_(std::move(c)) {}
  std::optional<shell::AssetReply> serve(std::string_view request) const override {
    auto r = serve_asset(context_->assets, request, shell::kAppOrigin);
    if (!r) return std::nullopt;
    // The body and type are moved out of the reply, while the header value is paired with its
    // fixed name as the one extra header.
    return shell::AssetReply{std::move(r->body), std::move(r->mime_type),
                             {{std::string(AssetResponse::kHeaderName), r->header_value}}};
  }

 private:
  std::shared_ptr<const HostContext> context_;
};

class TableAuthority final : public shell::CommandAuthority {
 public:
  explicit TableAuthority(std::shared_ptr<const Authority> a) : authority_(std::move(a)) {}
  std::optional<std::string> refuse(std::string_view command, std::string_view window,
                                    std::string_view origin) const override {
    // The shell gives one label, which fills both caller fields after the origin.
    const Verdict v = authority_->authorize(command, Caller{origin, window, window});
    if (v.allowed()) return std::nullopt;
    return v.error;
  }

 private:
  std::shared_ptr<const Authority> authority_;
};

// Rounds to the nearest whole number, halves away from zero: 800.5 becomes 801, where a plain cast
// would give 800.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }
}  // namespace

std::shared_ptr<const shell::AssetSource> make_asset_source(std::shared_ptr<const HostContext> context) {
  return std::make_shared<EmbeddedAssets>(std::move(context));
}

std::shared_ptr<const shell::CommandAuthority> make_command_authority(std::shared_ptr<const Authority> authority) {
  return std::make_shared<TableAuthority>(std::move(authority));
}

std::shared_ptr<const shell::CommandAuthority> make_command_authority(const HostContext& context) {
  return make_command_authority(
      std::make_shared<const Authority>(context.permissions, std::string(shell::kAppOrigin)));
}

std::vector<shell::WindowConfig> window_configs(const HostConfig& config) {
  std::vector<shell::WindowConfig> out;
  for (const auto& w : config.windows) {
    // Entries not marked for creation are dropped, so the result can be shorter than the
    // configured list.
    if (!w.create) continue;
    shell::WindowConfig c;
    c.label = w.label;
    c.url = w.url;
    c.title = w.title;
    c.width = pixels(w.width);
    c.height = pixels(w.height);
    // Without a configured minimum, the field keeps the default of WindowConfig.
    if (w.min_width) c.min_width = pixels(*w.min_width);
    if (w.min_height) c.min_height = pixels(*w.min_height);
    c.center = w.center;
    c.resizable = w.resizable;
    c.decorations = w.decorations;
    c.visible = w.visible;
    c.maximized = w.maximized;
    c.fullscreen = w.fullscreen;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace velmor::host
