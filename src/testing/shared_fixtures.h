// For GoogleTest tests that read the shared fixtures: tables and files written by other programs, kept
// outside the repository in ../shared/fixtures (WRENLOW_SHARED_FIXTURES). A clone of the repository alone
// does not have them; there these tests report themselves as skipped, with the reason, and the rest of
// the suite still passes. Where WRENLOW_REQUIRE_SHARED_FIXTURES is set in the environment (CI sets it),
// a missing folder fails them instead, so that they cannot go unrun unnoticed.
//
//   class CdxFixtureTest : public testing::SharedFixtureTest {};
//   TEST_F(CdxFixtureTest, Something) { ... SharedFixtures() / "xbase" / "x.dbf" ... }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef WRENLOW_SHARED_FIXTURES
#error "WRENLOW_SHARED_FIXTURES names ../shared/fixtures; the test executables of every folder define it"
#endif

namespace wrenlow::testing {

// The folder of the shared fixtures (it may be absent).
inline std::filesystem::path SharedFixtures() { return std::filesystem::path(WRENLOW_SHARED_FIXTURES); }

// Skips the test (or fails it where WRENLOW_REQUIRE_SHARED_FIXTURES is set) when the folder is absent.
class SharedFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    if (std::filesystem::is_directory(SharedFixtures(), ec)) return;
    const std::string why = "the shared fixtures folder " + SharedFixtures().string() +
                            " is absent (it sits beside the repository, outside a plain clone)";
    if (std::getenv("WRENLOW_REQUIRE_SHARED_FIXTURES")) {
      FAIL() << why << "; WRENLOW_REQUIRE_SHARED_FIXTURES is set";
    }
    GTEST_SKIP() << why;
  }
};

}  // namespace wrenlow::testing
