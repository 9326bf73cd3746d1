// The menus of the garage scene: the main panel with coins, name and picture; the settings; the
// exit dialog; the way into the garage and back; the mode panel and both level lists; outside
// links. At scene start it restores the profile, audio, control layout and character, and opens
// the panel a returning level asked for.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"
#include "shell/run_wide.hpp"

#include <string_view>
#include <vector>

namespace kerbside {

class MAINMENU final : public Behaviour, public run_wide::MainMenuValues {
public:
    // Main panel and profile.
    Label* CoinText = nullptr;
    Label* MenuName = nullptr;
    Image* MenuProfile = nullptr;
    std::vector<Picture> Pictures; // profile pictures, in the profile panel's order
    Object* Manupanel = nullptr;
    Object* InfoPanel = nullptr;
    Object* settingpannel = nullptr;
    Object* exitpanel = nullptr;
    Object* modepanel = nullptr; // its animation plays the entrance
    Object* levelpanel = nullptr;
    Object* levelpanelM2 = nullptr; // its animation plays the entrance

    // The garage group, shown in this order.
    Object* geragepanel = nullptr;
    Object* Character = nullptr;
    Object* Character_Main_Camera = nullptr;
    Object* PlayerFollowCamera = nullptr;
    Object* UI_EventSystem = nullptr;
    Object* UI_Canvas_Joysticks = nullptr;

    // Character models: each animation holds its body rig, PlayerArmature's takes the chosen one.
    Object* Male = nullptr;
    Object* Female = nullptr;
    Object* PlayerArmature = nullptr;

    Object* loadingPanel = nullptr;
    std::vector<Object*> loadingtxt; // 0: entering the garage, 1: loading a level

    // Settings panel.
    Object* Sound = nullptr;
    Object* SoundOn = nullptr;
    Object* SoundOff = nullptr;
    Object* UIMusic = nullptr;
    Object* MusicOn = nullptr;
    Object* MusicOff = nullptr;
    Object* SteerControlLeft = nullptr; // each choice's child 0 is its selection mark
    Object* SteerControlRight = nullptr;
    Object* ArrowsControlLeft = nullptr;
    Object* ArrowsControlRight = nullptr;

    // Level buttons whose highlight stops once a level is chosen.
    Object* L1button = nullptr;
    Object* L2button = nullptr;
    Object* L3button = nullptr;
    Object* L4button = nullptr;
    Object* L5button = nullptr;
    Object* L1buttonM1 = nullptr;
    Object* L2buttonM2 = nullptr;
    Object* L3buttonM3 = nullptr;
    Object* L4buttonM4 = nullptr;
    Object* L5buttonM5 = nullptr;

    static void describe(Schema<MAINMENU>& s);

    void start() override;
    void update() override;

    // Navigation.
    void play();
    void shop();
    void gerageback();
    void Equip();
    void modeone();
    void modetwo();
    void modeback();
    void setting();
    void settingback();
    void exit();
    void exitno();
    void YES();

    // Outside links.
    void RateUs();
    void MoreGames();
    void pp();
    void modesix();
    void mainmenuadone();
    void mainmenuadtwo();
    void modethree();

    // Character.
    void Change_Characters_F_To_M();
    void Change_Characters_M_To_F();

    // Audio and control layout.
    void SetAllAudios();
    void SoundFunction();
    void MusicFuncton();
    void SteeringLeft();
    void SteeringRight();
    void ArrowsLeft();
    void Arrowsright();
    void ChangeControlSteering();
    void ChangeControlbtnz();

    // Level lists.
    void LevelFunction(int index);
    void LevelFunctionM2(int index);
    void SelectLevel();
    void SelectLevelM2();
    void levelback();
    void levelbackM2();

private:
    Sequence loadingcall();
    Sequence loadingcallM2();
    Sequence loadingcallplay();
    Sequence waitforanimationmodepanel();
    Sequence waitforanimation();

    void show_garage_group();
    void hide_garage_group_but_panel();
    void apply_stored_character();
    // The layout steps after the "Steer" write: choice shown, control mode set, marks switched.
    void apply_layout(int steer);
    void show_loading_text(std::size_t index);
    void open_link(std::string_view name);
};

} // namespace kerbside
