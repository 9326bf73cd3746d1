// Which look the window starts with: the flag wins over the saved choice; a saved value the game
// never writes counts as auto.
#include "render/game_window.hpp"

#include <gtest/gtest.h>

namespace kerbside::render {
namespace {

struct ChoiceCase {
    const char* flag;
    int saved;
    QualityChoice expected;
};

TEST(QualityChoiceTest, TheFlagWinsOverTheSavedChoiceAndUnknownValuesMeanAuto) {
    const ChoiceCase cases[] = {
        {"", 0, QualityChoice::Auto},     {"", 1, QualityChoice::Low},
        {"", 2, QualityChoice::High},     {"", 3, QualityChoice::Auto},
        {"", -1, QualityChoice::Auto},    {"low", 2, QualityChoice::Low},
        {"high", 1, QualityChoice::High}, {"auto", 1, QualityChoice::Auto},
        {"auto", 2, QualityChoice::Auto},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string("flag \"") + c.flag + "\", saved " + std::to_string(c.saved));
        EXPECT_EQ(quality_choice(c.flag, c.saved), c.expected);
    }
}

} // namespace
} // namespace kerbside::render
