// SPDX-License-Identifier: GPL-3.0-or-later
// The fonts come from fontconfig: real font files SDL_ttf opens, a bold face apart from the
// regular one.
#include "render/font_files.hpp"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FontFiles, FontconfigNamesABoldAndARegularFaceThatOpen) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    for (bool bold : {false, true}) {
        const std::string& file = kerbside::render::font_file(bold);
        ASSERT_FALSE(file.empty()) << "bold " << bold;
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        TTF_Font* font = TTF_OpenFont(file.c_str(), 20);
        ASSERT_NE(font, nullptr) << file << ": " << TTF_GetError();
        // The installed DejaVu Sans, not a fallback: the game's layout is measured with it.
        EXPECT_STREQ(TTF_FontFaceFamilyName(font), "DejaVu Sans") << file;
        EXPECT_EQ((TTF_GetFontStyle(font) & TTF_STYLE_BOLD) != 0 ||
                      std::string(TTF_FontFaceStyleName(font)) == "Bold",
                  bold)
            << file << " style " << TTF_FontFaceStyleName(font);
        TTF_CloseFont(font);
    }
    EXPECT_NE(kerbside::render::font_file(false), kerbside::render::font_file(true));
    TTF_Quit();
}

} // namespace
