// The controller of one parking course in the "2ndMode" scene. At scene start it silences every
// car, lays out the driving controls by the stored layout, shows the chosen course and runs the
// opening shot that puts the chosen car on the start point. During the course it keeps the coin
// label current and answers the heads-up display (engine, seat belt, control switch, pause). The
// parking run tells it when the course is complete or failed; it then shows the advertisement
// panel and the complete or fail panel, whose buttons restart, go on or return to the garage.
//
// A course ends once: the first completion or failure wins, so a park button pressed twice (or
// after the course failed) pays nothing more.
#pragma once

#include "platform/physics/vehicle.hpp"
#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"
#include "shell/run_wide.hpp"

#include <vector>

namespace kerbside {

class GameControllerM2 final : public Behaviour, public run_wide::GameControllerM2Values {
public:
    // The controller of the running course; reads empty once its scene is gone.
    static inline Weak<GameControllerM2> instance;

    static constexpr int kLevels = 20;
    static constexpr int kCars = 5;
    static constexpr int kLevelReward = 2000;
    static constexpr int kSeatbeltReward = 20;

    Button* Seatbelt = nullptr;
    Label* CoinText = nullptr;
    std::vector<float> leveltime; // by course: seconds of the opening shot
    Object* CarunlockSound = nullptr;
    Object* LevelFailPanelM2 = nullptr;
    Object* LevelCompletePanelM2 = nullptr;
    Object* EngineStartButton = nullptr;
    Object* LoadingPanelM2 = nullptr;
    Object* Adv_panelM2_complete = nullptr;
    Object* Adv_panelM2_fail = nullptr;
    Object* Earning = nullptr; // its child 5 holds the amount label
    Object* Sound = nullptr;
    Object* Modetwo_music = nullptr;
    Object* Winmusic = nullptr;
    Object* flagM2 = nullptr;
    std::vector<Object*> LevelsM2;          // by course: its root
    std::vector<Object*> LoadingPaneltxt;   // 1: loading a course, 2: loading the garage
    std::vector<Object*> positionsM2;       // by course: start point
    std::vector<VehicleController*> Cars;   // by car number - 1
    std::vector<Object*> CameraStart;       // by course: the opening shot's camera
    std::vector<Object*> Flag_player_posM2; // by car number - 1
    std::vector<Object*> Bton;              // the six movable driving controls
    std::vector<Object*> BtnPos;            // their thirteen anchor points

    static void describe(Schema<GameControllerM2>& s);

    void wake() override;
    void start() override;
    void update() override;

    // Buttons of the heads-up display and the result panels.
    void enginestart();
    void SeatbeltFun();
    void ChangeControlbutton();
    void PauseGame();
    void ResumeGame();
    void RESTART();
    void nextM2();
    void HOME();
    void GotolevelsM2();
    void SetAllAudios();

    // Called by the parking run through `instance`.
    void LevelCompleteM2();
    void LevelCompleteM2park();
    void Wait_for_advpanl_failpanl();

    // The car of Store::CarNo, or null when the number names none.
    VehicleController* chosen_car() const;
    bool level_ended() const { return ended_; }

private:
    Sequence StartCamera();
    Sequence Wait_for_advpanl();
    Sequence Wait_for_advpanlparking();
    Sequence Wait_for_advpanl_failpanlMtwo();
    Sequence loadingcallMtwoseenMtwo();
    Sequence loadingcallM2seenGarage();

    void place_controls(int steer);
    void complete_after_adv();
    void show_loading(int caption);
    // Claims the end of the course; false when it has already ended.
    bool end_level();

    bool ended_ = false;
};

} // namespace kerbside
