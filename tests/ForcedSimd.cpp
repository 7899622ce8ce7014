#include "tests/ForcedSimd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace varneska::test {

namespace {

struct Named {
    std::string_view name;
    SimdLevel level;
};

constexpr Named kLevels[] = {
    {"plain", SimdLevel::Plain}, {"sse2", SimdLevel::Sse2}, {"avx2", SimdLevel::Avx2}};

const Named* Asked() {
    const char* const value = std::getenv("VARNESKA_TEST_SIMD");
    if (value == nullptr) {
        return nullptr;
    }
    for (const Named& named : kLevels) {
        if (named.name == value) {
            return &named;
        }
    }
    return nullptr;
}

// Stops the whole executable before its first test where the level asked for cannot be had.
class LevelAtHand : public testing::Environment {
public:
    void SetUp() override {
        if (ForcedSimd::Misnamed()) {
            // Not a failure of a test, which CTest would take for a skip among the skipped ones.
            std::fputs("VARNESKA_TEST_SIMD names no level: plain, sse2 or avx2\n", stderr);
            std::exit(2);
        }
        const SimdLevel level = ForcedSimd::Level();
        if (level != SimdLevel::Best && UsableSimdLevel(level) != level) {
            GTEST_SKIP() << "the processor has not the instructions VARNESKA_TEST_SIMD asks for";
        }
    }
};

// gtest owns the environment from here on.
[[maybe_unused]] testing::Environment* const kLevelAtHand =
    testing::AddGlobalTestEnvironment(new LevelAtHand);

}  // namespace

SimdLevel ForcedSimd::Level() {
    const Named* const asked = Asked();
    return asked != nullptr ? asked->level : SimdLevel::Best;
}

bool ForcedSimd::Misnamed() {
    return std::getenv("VARNESKA_TEST_SIMD") != nullptr && Asked() == nullptr;
}

}  // namespace varneska::test
