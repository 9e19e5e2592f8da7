/*
 * Pins the values that the host configuration is built with and how its parts hang together. One
 * test reads the finished context, another checks that it refers to the embedded data instead of
 * copying it, and a third feeds sample build settings through make_host_config to see where each
 * one ends up. The key test needs the minisign and openssl programs. Version parsing is checked at
 * the end.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "velmor/host_context.hpp"
#include "velmor/minisign.hpp"

namespace {

TEST(HostConfig, WindowMainAndProduct) {
  const velmor::HostContext ctx = velmor::make_host_context();
  const auto& c = ctx.config;
  EXPECT_EQ(c.product_name, "Velmor");
  EXPECT_EQ(c.main_binary_name, "velmor");
  EXPECT_EQ(c.version, "1.3.1");
  ASSERT_EQ(c.windows.size(), 1u);
  const velmor::WindowSettings* main = c.window("main");
  ASSERT_NE(main, nullptr);
  // An unknown label gives a null pointer, not a default window.
  EXPECT_EQ(c.window("other"), nullptr);
  EXPECT_TRUE(main->create);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Velmor");
  EXPECT_EQ(main->width, 1280);
  EXPECT_EQ(main->height, 820);
  EXPECT_EQ(main->min_width, 640);
  EXPECT_EQ(main->min_height, 420);
  // Unset limits and positions stay empty, which differs from a stored zero.
  EXPECT_FALSE(main->max_width.has_value());
  EXPECT_FALSE(main->x.has_value());
  EXPECT_TRUE(main->center);
  EXPECT_TRUE(main->resizable && main->decorations && main->drag_drop_enabled);
  EXPECT_FALSE(main->fullscreen || main->maximized || main->use_https_scheme || main->incognito);
  EXPECT_FALSE(c.security.csp.has_value());
  EXPECT_FALSE(c.security.freeze_prototype);
  EXPECT_TRUE(c.security.headers.empty());
  EXPECT_EQ(c.icons.back(), "icons/icon.ico");

  EXPECT_EQ(ctx.product.name, "Velmor");
  EXPECT_EQ(ctx.product.version, (velmor::SemVer{1, 3, 1, "", ""}));
  EXPECT_EQ(ctx.product.version.to_string(), "1.3.1");
  EXPECT_EQ(ctx.product.description, "Velmor — JSON editor");
}

TEST(HostConfig, ContextHoldsItsPartsByReference) {
  const velmor::HostContext ctx = velmor::make_host_context();
  // The descriptor points at the generated data; nothing was copied.
  EXPECT_EQ(ctx.assets.entries.data(), velmor::embedded_assets().entries.data());
  EXPECT_TRUE(ctx.default_window_icon.has_value());
  // Exact counts, so any command or permission added or removed has to be matched here.
  EXPECT_EQ(ctx.catalogue.size(), 15u);
  EXPECT_EQ(ctx.permissions.allowed.size(), 110u);
  EXPECT_FALSE(ctx.permissions.service_scopes.at("fs").require_literal_leading_dot);
}

TEST(HostConfig, ServiceSettingsFromTheBuild) {
  const auto& built = velmor::compiled_build_settings();
  EXPECT_EQ(built.identifier, VELMOR_EXPECTED_IDENTIFIER);
  EXPECT_EQ(built.update_host, VELMOR_EXPECTED_UPDATE_HOST);

  // A key pair of the test's own; only the public half enters the record.
  velmor_test::TempDir dir;
  const auto pub = dir.path() / "key.pub", sec = dir.path() / "key.sec";
  // The -W option makes a key without a password, so the program does not stop to ask for one.
  ASSERT_TRUE(velmor_test::run_program(
      {"minisign", "-G", "-W", "-p", pub.string(), "-s", sec.string()}));
  const auto b64 = velmor_test::run_program({"openssl", "base64", "-A", "-in", pub.string()});
  ASSERT_TRUE(b64);
  std::string key = *b64;
  while (!key.empty() && key.back() == '\n') key.pop_back();
  // The whole two-line public key file is encoded, not just the key inside it. 152 characters are
  // 38 groups of four, which stand for 112 to 114 bytes.
  ASSERT_EQ(key.size(), 152u);

  const auto c = velmor::make_host_config({"org.example.test", "updates.example.org", key});
  EXPECT_EQ(c.identifier, "org.example.test");
  // A named variable, because the commas inside braces would split the arguments of the EXPECT_EQ
  // macro; the "windows" check below uses extra parentheses for the same reason.
  const nlohmann::json expected_fs = {{"requireLiteralLeadingDot", false}};
  EXPECT_EQ(c.service_settings.at("fs"), expected_fs);
  const auto& updater = c.service_settings.at("updater");
  EXPECT_EQ(updater.at("endpoints"),
            nlohmann::json::array({"https://updates.example.org/download/latest.json"}));
  EXPECT_EQ(updater.at("pubkey"), key);
  EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "passive"}}));
  // Endpoints, key and install mode are the full set; a further setting would fail here.
  EXPECT_EQ(updater.size(), 3u);
}

TEST(HostConfig, TheBuildHasAKeyThatVerifiesPackages) {
  // A build without a usable key could install no update at all.
  const auto key = velmor::parse_minisign_public_key(velmor::compiled_build_settings().update_pubkey);
  EXPECT_TRUE(key.ok()) << key.error;
}

TEST(SemVer, Parsing) {
  EXPECT_EQ(velmor::SemVer::parse("10.0.7-beta.1+abc"), (velmor::SemVer{10, 0, 7, "beta.1", "abc"}));
  // Covers missing and surplus parts, a leading zero, a letter, an empty pre-release after the
  // dash and a negative number.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.x.3", "1.2.3-", "-1.2.3"})
    EXPECT_THROW(velmor::SemVer::parse(bad), std::invalid_argument) << bad;
}

}  // namespace
