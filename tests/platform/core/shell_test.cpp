// ShellExecute under the test seam: the address is recorded, nothing is
// started, and what could be taken for an option or another verb is
// refused.
#include <gtest/gtest.h>

#include <shellapi.h>

#include "win/testseam.h"

namespace {

TEST(ShellExecute, RecordsTheAddressUnderTheSeamAndRefusesOptions) {
    platform::SeamBeginScript();
    platform::SeamClear();
    const char kLink[] = "mailto:kim@example.org?subject=Re%3A%20hi&body=%3E%20quoted";
    EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecute(nullptr, "open", kLink, nullptr, nullptr, SW_SHOWNORMAL)), 32u);
    EXPECT_LE(reinterpret_cast<uintptr_t>(ShellExecute(nullptr, "open", "--help", nullptr, nullptr, SW_SHOWNORMAL)),
              32u);
    EXPECT_LE(reinterpret_cast<uintptr_t>(ShellExecute(nullptr, "print", kLink, nullptr, nullptr, SW_SHOWNORMAL)),
              32u);
    ASSERT_EQ(platform::SeamShown().size(), 1u);
    EXPECT_EQ(platform::SeamShown()[0].kind, "ShellExecute");
    EXPECT_EQ(platform::SeamShown()[0].text, kLink);
    platform::SeamEndScript();
    platform::SeamClear();
}

}  // namespace
