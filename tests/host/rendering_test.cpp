#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "velmor/shell/rendering.hpp"

using velmor::shell::composite_through_gl;

namespace {

struct DriDir : ::testing::Test {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("velmor-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // An ordinary one-byte file is enough here, as the entry need not be a real device.
  void add(const char* name) { std::ofstream(dir / name).put('\0'); }
};

TEST_F(DriDir, CompositesOnlyWithARenderNodeAndNoSoftwareGlAsked) {
  EXPECT_FALSE(composite_through_gl(dir / "missing", nullptr));
  EXPECT_FALSE(composite_through_gl(dir, nullptr));
  // A display card without a render node is no GPU the webview can draw with.
  add("card0");
  EXPECT_FALSE(composite_through_gl(dir, nullptr));
  add("renderD128");
  EXPECT_TRUE(composite_through_gl(dir, nullptr));
  // The render node is present from here on, so the text alone decides.
  for (const char* yes : {"1", "true", "y", "yes"}) EXPECT_FALSE(composite_through_gl(dir, yes)) << yes;
  for (const char* no : {"", "0", "false", "no"}) EXPECT_TRUE(composite_through_gl(dir, no)) << no;
}

}  // namespace
