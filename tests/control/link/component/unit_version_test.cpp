/*
 * Checks the version number read from the unit's version text, case by case: letters in either
 * case, the short form, stray characters, and truncated or empty texts, each text printed when its
 * case fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/link/component/unit_version.h"

namespace quorvex::control {
namespace {

TEST(UnitVersion, ReadFromTheVersionText) {
    const std::pair<std::string, int32_t> cases[] = {
        {"MC3148\n\r", 3148}, {"mc3141\n\r", 3141}, {"MC31\n\r\0\0", 3100},  // short form: two digits and "00"
        {"MC0999\n\r", 999},  {"MC31x8\n\r", 31},    {"MCabcd\n\r", 0},
        {"MC", 0},            {"", 0},               {"MC12", 12},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(UnitVersionFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size()), version)
            << text;
    // A null pointer gives zero even though a nonzero length is passed with it.
    EXPECT_EQ(UnitVersionFromText(nullptr, 8), 0);
}

}  // namespace
}  // namespace quorvex::control
