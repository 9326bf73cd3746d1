// The controller of one driving lesson in the "GamePlay" scene: places the chosen car at the
// level's start, runs the intro (car camera, instructions, engine button), starts the engine,
// pays the seat belt, pauses and resumes, switches wheel and arrows, and ends the level through
// an advertisement panel in the complete or fail panel, whose buttons lead on.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"
#include "shell/run_wide.hpp"

#include <cstddef>
#include <vector>

namespace kerbside {

class GameController final : public Behaviour, public run_wide::GameControllerValues {
public:
    // The controller of the running lesson; empty once its scene is gone.
    static inline Weak<GameController> instance;

    Button* Seatbelt = nullptr;
    Label* CoinText = nullptr;
    Object* CarunlockSound = nullptr;
    Object* LevelFailPanel = nullptr;
    Object* LevelCompletePanel = nullptr;
    Object* LoadingPanel = nullptr;
    Object* Adv_panel_complete = nullptr;
    Object* Adv_panelfail = nullptr;
    Object* EngineButton = nullptr;
    Object* Earning = nullptr; // child 5 carries the amount label
    Object* Sound = nullptr;
    Object* Gameplay_music = nullptr;
    Object* Winmusic = nullptr;
    Object* licensepanel = nullptr;
    Object* flag = nullptr;
    std::vector<Object*> Levels;          // per level: its root, hidden until the level starts
    std::vector<Object*> positions;       // per level: the start point
    std::vector<Object*> levelInst;       // per level: the instruction panel
    std::vector<Object*> Cars;            // per car number - 1: vehicle and body
    std::vector<Object*> CameraStart;     // per car number - 1: the intro camera
    std::vector<Object*> Bton;            // the six driving buttons the layout moves
    std::vector<Object*> BtnPos;          // the thirteen anchors they move to
    std::vector<Object*> Flag_player_pos; // per car number - 1: where `flag` sits on it
    std::vector<Object*> loadingtxt;      // 1: loading a level, 2: loading the garage

    static void describe(Schema<GameController>& s);

    void start() override;
    void update() override;

    // Buttons.
    void enginestart();
    void Gotolevels();
    void RESTART();
    void next();
    void LicenseOK();
    void HOME();
    void st_cntrl_left();
    void PauseGame();
    void ResumeGame();
    void SeatbeltFun();
    void ChangeControlbutton();
    void SetAllAudios();

    // Called by the player's car.
    void LevelComplete();
    void Wait_for_advpanl_failpanl();

    // The car of Store::CarNo, or null when the number names none of `Cars`.
    Object* chosen_car() const;

private:
    Sequence StartCamera();
    Sequence Wait_for_advpanl();
    Sequence Wait_for_advpanlfailpanl();
    Sequence loadingcallseenM1();
    Sequence loadingcallseenGarage();

    void arrange_buttons(int steer);
    void move_button(std::size_t button, std::size_t anchor);
    void show_loading_text(int index);
};

} // namespace kerbside
