// The real garage scene with the menu on it, and the paths of its main objects.
#pragma once

#include "menu/mainmenu.hpp"
#include "support/engine_fixture.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace kerbside::testing {

namespace paths {
inline const std::string Main = "/UI/MainPanel";
inline const std::string Info = "/UI/InfoPanel";
inline const std::string Congo = "/UI/CongoPanel";
inline const std::string Settings = "/UI/SettingsPanel";
inline const std::string Exit = "/UI/ExitPanel";
inline const std::string Mode = "/UI/ModePanel";
inline const std::string Levels = "/UI/LevelPanel";
inline const std::string LevelsM2 = "/UI/LevelPanelM2";
inline const std::string Loading = "/UI/LoadingPanel";
inline const std::string GaragePanel = "/UI/GaragePanel";
inline const std::string Card = "/UI/InfoPanel/Card";
} // namespace paths

class MenuFixture : public EngineFixture {
protected:
    // Loads the garage scene and runs its first frame. Unless `first_start`, the profile panel
    // has already opened itself once on this installation.
    void open_menu(bool first_start = false) {
        if (!first_start && store.get_int("GetInfo") == 0) store.set_int("GetInfo", 1);
        load_asset_scene("Garage");
        step();
    }
    void reload() {
        engine.request_scene("Garage");
        step(2);
    }

    bool shown(const std::string& path) { return obj(path).shown(); }
    MAINMENU& menu() { return behaviour<MAINMENU>("/Menu"); }
    Label& label(const std::string& path) {
        Label* l = obj(path).get<Label>();
        if (!l) throw std::runtime_error("no label on " + path);
        return *l;
    }
    const Picture& picture(const std::string& path) {
        Image* im = obj(path).get<Image>();
        if (!im) throw std::runtime_error("no image on " + path);
        return im->picture;
    }

    // The ads calls made since the last call of this function.
    std::vector<std::string> new_ad_calls() { return ads.take_calls_since(ad_cursor_); }
    // How many times a clip was started since the last call of this function.
    int clips_played(const std::string& clip) {
        auto events = audio.take_events_since(audio_cursor_);
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const std::string& e) {
                return e.rfind("play " + clip + " ", 0) == 0;
            }));
    }

private:
    std::size_t ad_cursor_ = 0;
    std::size_t audio_cursor_ = 0;
};

} // namespace kerbside::testing
