// The window as the desktop sees it: its class names the menu entry's desktop ID, and it carries
// the menu entry's icon. Read with xprop, from outside the game, as a window manager reads it.
#include "window_game.hpp"

#include "render/app_icon.hpp"

#include <SDL_syswm.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kerbside::testing {
namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(WindowIdentity, XpropShowsTheDesktopIdAsClassAndTheMenuEntrysIcon) {
    WindowGame g;
    g.turns(2);
    // When SDL cannot reach the X server (two xvfb-run -a racing for one display number on a
    // busy machine) it falls back to drawing off screen, where there are no X properties.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11") GTEST_SKIP() << "SDL is drawing with \"" << driver << "\", not on X";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(g.window().handle(), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const std::string id = std::to_string(static_cast<unsigned long>(info.info.x11.window));

    EXPECT_EQ(run("xprop -id " + id + " WM_CLASS"),
              "WM_CLASS(STRING) = \"io.github.kerbside.kerbside\", "
              "\"io.github.kerbside.kerbside\"\n");

    // The icon's words: width, height, then one ARGB pixel a word, as the painter paints it.
    std::string icon = run("xprop -notype -id " + id + " 32c _NET_WM_ICON");
    std::istringstream words(icon.substr(icon.find('=') + 1));
    std::vector<unsigned long> v;
    std::string w;
    while (std::getline(words, w, ','))
        v.push_back(std::stoul(w));
    ASSERT_GE(v.size(), 2u) << icon;
    const unsigned long size = v[0];
    ASSERT_EQ(v[1], size);
    ASSERT_GE(size, 32u);
    ASSERT_EQ(v.size(), 2 + size * size);
    const std::vector<std::uint8_t> painted = render::paint_app_icon(static_cast<int>(size));
    int differ = 0;
    for (unsigned long i = 0; i < size * size; ++i) {
        const std::uint8_t* p = &painted[i * 4];
        unsigned long argb =
            (static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
        if ((v[2 + i] & 0xffffffffUL) != argb) ++differ;
    }
    EXPECT_EQ(differ, 0) << "pixels of the window's icon unlike the menu entry's";
}

// The menu entry names the same class, so that the desktop ties the window to it, and does not
// wait for a startup notice the game does not send.
TEST(WindowIdentity, TheMenuEntryNamesTheWindowsClass) {
    std::ifstream in(std::string(KERBSIDE_SOURCE_DIR) +
                     "/packaging/io.github.kerbside.kerbside.desktop");
    ASSERT_TRUE(in);
    std::string line, wm_class, notify;
    while (std::getline(in, line)) {
        if (line.rfind("StartupWMClass=", 0) == 0) wm_class = line.substr(15);
        if (line.rfind("StartupNotify=", 0) == 0) notify = line.substr(14);
    }
    EXPECT_EQ(wm_class, render::kAppId);
    EXPECT_EQ(notify, "false");
}

} // namespace
} // namespace kerbside::testing
