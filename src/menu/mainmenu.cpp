/*
 * Runs the menus of the garage scene. The public handlers registered in describe() mostly swap one
 * panel for another, and waits such as loading screens and panel entrances run as named sequences
 * beside them. Choices that must last (character, audio, control layout) go through store(), and
 * start() reads them back to rebuild the menu. The chosen level and the panel requests of
 * returning levels travel between scenes in run_wide values instead. A level is entered in two
 * steps: LevelFunction or LevelFunctionM2 records its index, then SelectLevel or SelectLevelM2
 * loads the scene.
 */
#include "menu/mainmenu.hpp"

#include "menu/picks.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/animation.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/links.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"
#include "shell/scenes.hpp"

#include <string>

namespace kerbside {

namespace {

// Both a missing object and an object without an Animation are passed over, so callers need not
// check their buttons and panels first.
void switch_animation(Object* obj, bool on) {
    if (!obj) return;
    if (Animation* a = obj->get<Animation>()) a->set_enabled(on);
}

// Only the mark, child 0, may be missing here; the choice itself is dereferenced unchecked and
// must be set.
void show_mark(Object* choice, bool shown) {
    if (Object* mark = choice->child(0)) mark->set_active(shown);
}

} // namespace

void MAINMENU::describe(Schema<MAINMENU>& s) {
    s.field("CoinText", &MAINMENU::CoinText);
    s.field("MenuName", &MAINMENU::MenuName);
    s.field("MenuProfile", &MAINMENU::MenuProfile);
    s.field("Pictures", &MAINMENU::Pictures, at_least(1));
    s.field("Manupanel", &MAINMENU::Manupanel);
    s.field("InfoPanel", &MAINMENU::InfoPanel);
    s.field("settingpannel", &MAINMENU::settingpannel);
    s.field("exitpanel", &MAINMENU::exitpanel);
    s.field("modepanel", &MAINMENU::modepanel);
    s.field("levelpanel", &MAINMENU::levelpanel);
    s.field("levelpanelM2", &MAINMENU::levelpanelM2);
    s.field("geragepanel", &MAINMENU::geragepanel);
    s.field("Character", &MAINMENU::Character);
    s.field("Character_Main_Camera", &MAINMENU::Character_Main_Camera);
    s.field("PlayerFollowCamera", &MAINMENU::PlayerFollowCamera);
    s.field("UI_EventSystem", &MAINMENU::UI_EventSystem);
    s.field("UI_Canvas_Joysticks", &MAINMENU::UI_Canvas_Joysticks);
    s.field("Male", &MAINMENU::Male);
    s.field("Female", &MAINMENU::Female);
    s.field("PlayerArmature", &MAINMENU::PlayerArmature);
    s.field("loadingPanel", &MAINMENU::loadingPanel);
    // Two entries are required because play() shows entry 0 and the SelectLevel pair shows entry
    // 1.
    s.field("loadingtxt", &MAINMENU::loadingtxt, at_least(2));
    s.field("Sound", &MAINMENU::Sound);
    s.field("SoundOn", &MAINMENU::SoundOn);
    s.field("SoundOff", &MAINMENU::SoundOff);
    s.field("UIMusic", &MAINMENU::UIMusic);
    s.field("MusicOn", &MAINMENU::MusicOn);
    s.field("MusicOff", &MAINMENU::MusicOff);
    s.field("SteerControlLeft", &MAINMENU::SteerControlLeft);
    s.field("SteerControlRight", &MAINMENU::SteerControlRight);
    s.field("ArrowsControlLeft", &MAINMENU::ArrowsControlLeft);
    s.field("ArrowsControlRight", &MAINMENU::ArrowsControlRight);
    s.field("L1button", &MAINMENU::L1button);
    s.field("L2button", &MAINMENU::L2button);
    s.field("L3button", &MAINMENU::L3button);
    s.field("L4button", &MAINMENU::L4button);
    s.field("L5button", &MAINMENU::L5button);
    s.field("L1buttonM1", &MAINMENU::L1buttonM1);
    s.field("L2buttonM2", &MAINMENU::L2buttonM2);
    s.field("L3buttonM3", &MAINMENU::L3buttonM3);
    s.field("L4buttonM4", &MAINMENU::L4buttonM4);
    s.field("L5buttonM5", &MAINMENU::L5buttonM5);

    s.operation("play", &MAINMENU::play);
    s.operation("shop", &MAINMENU::shop);
    s.operation("gerageback", &MAINMENU::gerageback);
    s.operation("Equip", &MAINMENU::Equip);
    s.operation("modeone", &MAINMENU::modeone);
    s.operation("modetwo", &MAINMENU::modetwo);
    s.operation("modeback", &MAINMENU::modeback);
    s.operation("setting", &MAINMENU::setting);
    s.operation("settingback", &MAINMENU::settingback);
    s.operation("exit", &MAINMENU::exit);
    s.operation("exitno", &MAINMENU::exitno);
    s.operation("YES", &MAINMENU::YES);
    s.operation("RateUs", &MAINMENU::RateUs);
    s.operation("MoreGames", &MAINMENU::MoreGames);
    s.operation("pp", &MAINMENU::pp);
    s.operation("modesix", &MAINMENU::modesix);
    s.operation("mainmenuadone", &MAINMENU::mainmenuadone);
    s.operation("mainmenuadtwo", &MAINMENU::mainmenuadtwo);
    s.operation("modethree", &MAINMENU::modethree);
    s.operation("Change_Characters_F_To_M", &MAINMENU::Change_Characters_F_To_M);
    s.operation("Change_Characters_M_To_F", &MAINMENU::Change_Characters_M_To_F);
    s.operation("SetAllAudios", &MAINMENU::SetAllAudios);
    s.operation("SoundFunction", &MAINMENU::SoundFunction);
    s.operation("MusicFuncton", &MAINMENU::MusicFuncton);
    s.operation("SteeringLeft", &MAINMENU::SteeringLeft);
    s.operation("SteeringRight", &MAINMENU::SteeringRight);
    s.operation("ArrowsLeft", &MAINMENU::ArrowsLeft);
    s.operation("Arrowsright", &MAINMENU::Arrowsright);
    s.operation("ChangeControlSteering", &MAINMENU::ChangeControlSteering);
    s.operation("ChangeControlbtnz", &MAINMENU::ChangeControlbtnz);
    s.operation("LevelFunction", &MAINMENU::LevelFunction);
    s.operation("LevelFunctionM2", &MAINMENU::LevelFunctionM2);
    s.operation("SelectLevel", &MAINMENU::SelectLevel);
    s.operation("SelectLevelM2", &MAINMENU::SelectLevelM2);
    s.operation("levelback", &MAINMENU::levelback);
    s.operation("levelbackM2", &MAINMENU::levelbackM2);

    // LevelNo and LevelNoM2 are inherited from run_wide::MainMenuValues, the same storage
    // LevelLock and LevelLockM2 read to decide which level opens next.
    s.run_wide("LevelNo", &MAINMENU::LevelNo);
    s.run_wide("LevelNoM2", &MAINMENU::LevelNoM2);
}

void MAINMENU::start() {
    engine().set_time_scale(1);

    // The profile panel opens by itself only once per installation, finished or not.
    if (store().get_int(keys::GetInfo) == 0) {
        store().set_int(keys::GetInfo, 1);
        InfoPanel->show();
        // UserInfo brings this panel back: 2 s after the first successful Save, or at once on a
        // later one.
        Manupanel->hide();
    }
    // UserInfo stores a picture index as soon as it is picked, before Save. Without this check a
    // half-finished profile would already show on the main panel.
    if (store().get_int(keys::UserInfoSaved) == 1) {
        MenuName->text = store().get_text(keys::UserName);
        menu::show_picture(*MenuProfile, Pictures, store().get_int(keys::UserProfile));
    }
    SetAllAudios();

    // A level that sent the player back asked for a panel; each request acts once.
    using run_wide::GameControllerM2Values;
    using run_wide::GameControllerValues;
    // The request flags outlive the scene, so each block clears its own; left set, it would open
    // the same panel again at the next menu start.
    if (GameControllerValues::Goto_modes) {
        Manupanel->hide();
        modepanel->show();
        GameControllerValues::Goto_modes = false;
    }
    if (GameControllerM2Values::Goto_modesM2) {
        Manupanel->hide();
        modepanel->show();
        GameControllerM2Values::Goto_modesM2 = false;
    }
    if (GameControllerValues::Gotolevel) {
        Manupanel->hide();
        levelpanel->show();
        GameControllerValues::Gotolevel = false;
    }
    if (GameControllerM2Values::GotolevelM2) {
        Manupanel->hide();
        levelpanelM2->show();
        // The entrance animation has to be on before the timed sequence below, which switches it
        // off again after 11 s.
        switch_animation(levelpanelM2, true);
        start_sequence("waitforanimation", waitforanimation());
        GameControllerM2Values::GotolevelM2 = false;
    }

    apply_stored_character();
    // This also sets the control mode again and rewrites keys::Control, so for stored values 0 to
    // 3 it is keys::Steer that decides the controls after a restart.
    apply_layout(store().get_int(keys::Steer));

    ads().show_top_right_banner();
    ads().show_top_left_banner();
}

// The balance is read from the store on every update because other code changes it without telling
// this class: UserInfo's profile reward, for example, adds 100 straight to keys::Dollars.
void MAINMENU::update() {
    CoinText->text = std::to_string(store().get_int(keys::Dollars));
}

// Navigation ------------------------------------------------------------------------------------

void MAINMENU::show_garage_group() {
    geragepanel->show();
    Character->show();
    Character_Main_Camera->show();
    PlayerFollowCamera->show();
    UI_EventSystem->show();
    UI_Canvas_Joysticks->show();
}

// Leaves geragepanel to the caller. Equip() and gerageback() both hide it themselves, so a new way
// out of the garage must do so too.
void MAINMENU::hide_garage_group_but_panel() {
    Character->hide();
    Character_Main_Camera->hide();
    PlayerFollowCamera->hide();
    UI_EventSystem->hide();
    UI_Canvas_Joysticks->hide();
}

void MAINMENU::show_loading_text(std::size_t index) {
    if (index < loadingtxt.size()) loadingtxt[index]->show();
}

// Enters the garage behind a loading screen, whereas shop() goes there directly. loadingcallplay()
// takes the screen and banner away and shows the garage group 3.5 s later.
void MAINMENU::play() {
    Manupanel->hide();
    ads().show_bottom_left_rect_banner();
    loadingPanel->show();
    show_loading_text(0);
    start_sequence("loadingcallplay", loadingcallplay());
    // The character is applied again because UserInfo::Gender may have written keys::GetChar since
    // start(), and it does not touch the models itself.
    apply_stored_character();
}

void MAINMENU::shop() {
    Manupanel->hide();
    show_garage_group();
}

void MAINMENU::gerageback() {
    Manupanel->show();
    hide_garage_group_but_panel();
    geragepanel->hide();
}

// Leads from the garage on to the mode panel. The sequence lets the panel's entrance play for 4 s
// and then stops it; modeback() switches the animation on again.
void MAINMENU::Equip() {
    geragepanel->hide();
    modepanel->show();
    start_sequence("waitforanimationmodepanel", waitforanimationmodepanel());
    hide_garage_group_but_panel();
}

void MAINMENU::modeone() {
    modepanel->hide();
    levelpanel->show();
}

void MAINMENU::modetwo() {
    modepanel->hide();
    levelpanelM2->show();
    start_sequence("waitforanimation", waitforanimation());
}

void MAINMENU::modeback() {
    modepanel->hide();
    show_garage_group();
    // So that the entrance plays again the next time the panel opens.
    switch_animation(modepanel, true);
}

void MAINMENU::setting() {
    Manupanel->hide();
    settingpannel->show();
}

void MAINMENU::settingback() {
    Manupanel->show();
    settingpannel->hide();
}

// The banner shown here belongs to the dialog; exitno() takes it down when the player stays.
void MAINMENU::exit() {
    exitpanel->show();
    Manupanel->hide();
    ads().show_bottom_left_rect_banner();
}

void MAINMENU::exitno() {
    exitpanel->hide();
    Manupanel->show();
    ads().hide_bottom_left_banner();
}

void MAINMENU::YES() {
    engine().quit();
}

// Second half of play(): 2 s of loading screen, the interstitial, 1.5 s more, then the garage. The
// banner hidden here is the one play() showed.
Sequence MAINMENU::loadingcallplay() {
    co_await seconds(2);
    ads().show_interstitial();
    co_await seconds(1.5);
    loadingPanel->hide();
    if (!loadingtxt.empty()) loadingtxt[0]->hide();
    ads().hide_bottom_left_banner();
    show_garage_group();
}

Sequence MAINMENU::waitforanimationmodepanel() {
    co_await seconds(4);
    switch_animation(modepanel, false);
}

Sequence MAINMENU::waitforanimation() {
    co_await seconds(11);
    switch_animation(levelpanelM2, false);
}

// Outside links ---------------------------------------------------------------------------------

void MAINMENU::open_link(std::string_view name) {
    std::string refusal;
    // A refused link only leaves a line in the log with the reason; the menu stays as it was.
    if (!engine().links().open(name, engine().opener(), &refusal))
        log().write("link " + std::string(name) + " not opened: " + refusal);
}

void MAINMENU::RateUs() {
    open_link("RateUs");
}
void MAINMENU::MoreGames() {
    open_link("MoreGames");
}
void MAINMENU::pp() {
    open_link("PrivacyPolicy");
}
// Despite its name this opens a promo link, not a game mode, and so does modethree(). The four
// promo handlers map in order: modesix, mainmenuadone, mainmenuadtwo and modethree to Promo1, 2, 3
// and 4.
void MAINMENU::modesix() {
    open_link("Promo1");
}
void MAINMENU::mainmenuadone() {
    open_link("Promo2");
}
void MAINMENU::mainmenuadtwo() {
    open_link("Promo3");
}
void MAINMENU::modethree() {
    open_link("Promo4");
}

// Character -------------------------------------------------------------------------------------

namespace {
// PlayerArmature is the figure that moves, and the models supply the body rig for it. If either
// side has no Animation, the armature keeps the rig it had.
void take_rig(Object* armature, Object* model) {
    Animation* to = armature->get<Animation>();
    Animation* from = model->get<Animation>();
    if (to && from) to->set_rig(from->rig());
}
} // namespace

// Stores 0 for the male model, and its counterpart stores 1 for the female. UserInfo::Gender
// writes the same key, so both places must keep to these values.
void MAINMENU::Change_Characters_F_To_M() {
    take_rig(PlayerArmature, Male);
    Male->show();
    store().set_int(keys::GetChar, 0);
    Female->hide();
}

void MAINMENU::Change_Characters_M_To_F() {
    take_rig(PlayerArmature, Female);
    Male->hide();
    Female->show();
    store().set_int(keys::GetChar, 1);
}

// Any stored value other than 0 or 1 changes nothing: the models stay as they are and the value
// stays in the store.
void MAINMENU::apply_stored_character() {
    int c = store().get_int(keys::GetChar);
    if (c == 0)
        Change_Characters_F_To_M();
    else if (c == 1)
        Change_Characters_M_To_F();
}

// Audio and control layout ----------------------------------------------------------------------

void MAINMENU::SetAllAudios() {
    // The stored audio flags are inverted: 0 means on and anything else means off. Music follows
    // the same rule below.
    bool sound_on = store().get_int(keys::Sound) == 0;
    Sound->set_active(sound_on);
    SoundOn->set_active(sound_on);
    SoundOff->set_active(!sound_on);
    bool music_on = store().get_int(keys::Music) == 0;
    UIMusic->set_active(music_on);
    MusicOn->set_active(music_on);
    MusicOff->set_active(!music_on);
}

// Toggles from the stored value, not from what is visible. With 0 stored (on) it writes 1 and
// hides Sound; with any other value it writes 0 and shows it.
void MAINMENU::SoundFunction() {
    if (store().get_int(keys::Sound) != 0) {
        store().set_int(keys::Sound, 0);
        Sound->show();
        SoundOn->show();
        SoundOff->hide();
    } else {
        store().set_int(keys::Sound, 1);
        Sound->hide();
        SoundOn->hide();
        SoundOff->show();
    }
}

void MAINMENU::MusicFuncton() {
    if (store().get_int(keys::Music) != 0) {
        store().set_int(keys::Music, 0);
        UIMusic->show();
        MusicOn->show();
        MusicOff->hide();
    } else {
        store().set_int(keys::Music, 1);
        UIMusic->hide();
        MusicOn->hide();
        MusicOff->show();
    }
}

// Changes the mode in the engine and the saved keys::Control, but neither keys::Steer nor the
// marks. Called on its own, it therefore lasts only until apply_layout() next runs with a value
// from 0 to 3.
void MAINMENU::ChangeControlSteering() {
    VehicleController::set_control_mode(engine(), ControlMode::SteeringWheel);
    store().set_int(keys::Control, 0);
}

void MAINMENU::ChangeControlbtnz() {
    VehicleController::set_control_mode(engine(), ControlMode::TouchButtons);
    store().set_int(keys::Control, 1);
}

// Never writes keys::Steer, so start() can use it to restore and the four handlers to change. For
// example, 2 selects touch buttons, stores 1 in keys::Control, marks ArrowsControlLeft and clears
// the other three marks.
void MAINMENU::apply_layout(int steer) {
    Object* chosen = nullptr;
    Object* others[3] = {};
    switch (steer) {
    case 0:
        ChangeControlSteering();
        chosen = SteerControlLeft;
        others[0] = ArrowsControlLeft, others[1] = ArrowsControlRight,
        others[2] = SteerControlRight;
        break;
    case 1:
        ChangeControlSteering();
        chosen = SteerControlRight;
        others[0] = ArrowsControlLeft, others[1] = ArrowsControlRight, others[2] = SteerControlLeft;
        break;
    case 2:
        ChangeControlbtnz();
        chosen = ArrowsControlLeft;
        others[0] = ArrowsControlRight, others[1] = SteerControlRight, others[2] = SteerControlLeft;
        break;
    case 3:
        ChangeControlbtnz();
        chosen = ArrowsControlRight;
        others[0] = ArrowsControlLeft, others[1] = SteerControlRight, others[2] = SteerControlLeft;
        break;
    default:
        // Returning here also keeps the null chosen and others from being dereferenced below.
        return; // no layout of ours: the scene's placement stays
    }
    chosen->show();
    show_mark(chosen, true);
    // The other choices lose only their mark; the buttons themselves stay visible so that they can
    // still be picked.
    for (Object* other : others)
        show_mark(other, false);
}

// The number stored by each of these four handlers must match its case in apply_layout(), since
// start() passes the stored value straight to it.
void MAINMENU::SteeringLeft() {
    store().set_int(keys::Steer, 0);
    apply_layout(0);
}

void MAINMENU::SteeringRight() {
    store().set_int(keys::Steer, 1);
    apply_layout(1);
}

void MAINMENU::ArrowsLeft() {
    store().set_int(keys::Steer, 2);
    apply_layout(2);
}

void MAINMENU::Arrowsright() {
    store().set_int(keys::Steer, 3);
    apply_layout(3);
}

// Level lists -----------------------------------------------------------------------------------

void MAINMENU::LevelFunction(int index) {
    for (Object* b : {L1button, L2button, L3button, L4button, L5button})
        switch_animation(b, false);
    LevelNo = index;
}

// The mode-two counterpart, read by LevelLockM2. An index of 19 can raise the saved count to 20,
// while 20 or more leaves it unchanged.
void MAINMENU::LevelFunctionM2(int index) {
    for (Object* b : {L1buttonM1, L2buttonM2, L3buttonM3, L4buttonM4, L5buttonM5})
        switch_animation(b, false);
    LevelNoM2 = index;
}

// Takes no level argument: the chosen index is already in LevelNo, which outlives this scene.
void MAINMENU::SelectLevel() {
    start_sequence("loadingcall", loadingcall());
    ads().show_bottom_left_rect_banner();
    loadingPanel->show();
    show_loading_text(1);
}

void MAINMENU::SelectLevelM2() {
    start_sequence("loadingcallM2", loadingcallM2());
    ads().show_bottom_left_rect_banner();
    loadingPanel->show();
    show_loading_text(1);
}

// The interstitial is requested first and the loading panel covers the 1.5 s before the scene
// change.
Sequence MAINMENU::loadingcall() {
    ads().show_interstitial();
    co_await seconds(1.5);
    request_scene(std::string(scenes::GamePlay));
}

Sequence MAINMENU::loadingcallM2() {
    ads().show_interstitial();
    co_await seconds(1.5);
    request_scene(std::string(scenes::ModeTwo));
}

void MAINMENU::levelback() {
    modepanel->show();
    levelpanel->hide();
}

void MAINMENU::levelbackM2() {
    modepanel->show();
    levelpanelM2->hide();
}

} // namespace kerbside
