/*
 * Ties the name a scene file writes to the C++ type that answers to it. One function fills a local
 * Registry, first through the platform's registration functions and the run-wide values, then with
 * one add_behaviour call for each game behaviour, and hands it out read-only. Scenes meet the
 * classes through the strings given here, so a class can be renamed freely while its string stays,
 * but a changed string needs the same change in the scene files that use it. A new behaviour needs
 * both its header above and its own line in the function.
 */
#include "shell/game_registry.hpp"

#include "garage/car_view.hpp"
#include "garage/figure_motion.hpp"
#include "garage/garage_player.hpp"
#include "garage/paint_panel.hpp"
#include "garage/store.hpp"
#include "garage/texture1.hpp"
#include "lessons/checkpoints.hpp"
#include "lessons/complete.hpp"
#include "lessons/complete_details.hpp"
#include "lessons/game_controller.hpp"
#include "lessons/gameplayads.hpp"
#include "lessons/line_controller.hpp"
#include "lessons/next_checkpoint.hpp"
#include "lessons/next_line.hpp"
#include "lessons/player_script.hpp"
#include "menu/auto_type_text.hpp"
#include "menu/chosen_level_mark.hpp"
#include "menu/desktop_settings.hpp"
#include "menu/getlicense.hpp"
#include "menu/keys_panel.hpp"
#include "menu/level_lock.hpp"
#include "menu/level_lock_images.hpp"
#include "menu/level_lock_images_m2.hpp"
#include "menu/level_lock_m2.hpp"
#include "menu/link_button.hpp"
#include "menu/mainmenu.hpp"
#include "menu/quality_setting.hpp"
#include "menu/user_info.hpp"
#include "parking/complete_m2.hpp"
#include "parking/finishscript_m2.hpp"
#include "parking/floor_texture_m2.hpp"
#include "parking/game_controller_m2.hpp"
#include "parking/parking.hpp"
#include "parking/player_script_modetwo.hpp"
#include "parking/timer.hpp"
#include "parking/wrong_park.hpp"
#include "platform/physics/physics.hpp"
#include "platform/runtime/animation.hpp"
#include "platform/runtime/components.hpp"
#include "platform/ui/controls.hpp"
#include "platform/ui/ui.hpp"
#include "props/blink_light.hpp"
#include "props/brakes.hpp"
#include "props/chase_camera.hpp"
#include "props/indicator_button_lamp.hpp"
#include "props/keys_hint.hpp"
#include "props/light_system.hpp"
#include "props/magic_script.hpp"
#include "props/mini_map.hpp"
#include "props/mover.hpp"
#include "props/rot_object.hpp"
#include "props/rotation.hpp"
#include "props/rotator.hpp"
#include "props/seated_driver.hpp"
#include "props/speedometer.hpp"
#include "props/traffic_light.hpp"
#include "shell/run_wide.hpp"
#include "shell/splashscene.hpp"
#include "traffic/traffic.hpp"
#include "traffic/traffic_setting.hpp"

namespace kerbside {

// The table is built by the first call and then shared, so the reference may be kept for the rest
// of the run. A second thread that arrives during the build waits for it to end. Nothing called
// during the build may call game_registry() itself, since entering a static's initialiser again is
// undefined.
const Registry& game_registry() {
    // Filling the registry inside a lambda that is called on the spot lets it take many statements
    // and still end up const.
    static const Registry registry = [] {
        Registry r;
        register_runtime_components(r);
        register_ui_components(r);
        register_physics_components(r);
        register_animation_components(r);
        register_control_components(r);
        // These names lead to static variables, not to a scene's objects, so a value set through
        // them outlives the scene.
        register_run_wide_values(r);
        // The compiler does not compare the string with the class, so a slip in the string still
        // builds. In every call below the two are spelled alike, capitals included.
        r.add_behaviour<splashscene>("splashscene");
        r.add_behaviour<Store>("Store");
        r.add_behaviour<GaragePlayer>("GaragePlayer");
        r.add_behaviour<FigureMotion>("FigureMotion");
        r.add_behaviour<Texture1>("Texture1");
        r.add_behaviour<CarView>("CarView");
        r.add_behaviour<PaintPanel>("PaintPanel");
        // The same text is also the name of a scene in scenes.hpp and the prefix of run-wide names
        // such as "MAINMENU.LevelNo"; here it names the behaviour.
        r.add_behaviour<MAINMENU>("MAINMENU");
        r.add_behaviour<AutoTypeText>("AutoTypeText");
        r.add_behaviour<LevelLock>("LevelLock");
        r.add_behaviour<LevelLockM2>("LevelLockM2");
        r.add_behaviour<LevelLockImages>("LevelLockImages");
        r.add_behaviour<LevelLockImagesM2>("LevelLockImagesM2");
        r.add_behaviour<QualitySetting>("QualitySetting");
        r.add_behaviour<KeysPanel>("KeysPanel");
        r.add_behaviour<ChosenLevelMark>("ChosenLevelMark");
        // No header in the list above is named after this class, nor after HouseAdsSetting or
        // ButtonRow below, so an include that looks unused may be the one that brings them in.
        r.add_behaviour<VolumeSlider>("VolumeSlider");
        r.add_behaviour<HouseAdsSetting>("HouseAdsSetting");
        r.add_behaviour<UserInfo>("UserInfo");
        r.add_behaviour<LinkButton>("LinkButton");
        r.add_behaviour<ButtonRow>("ButtonRow");
        r.add_behaviour<Getlicense>("Getlicense");
        r.add_behaviour<GameController>("GameController");
        r.add_behaviour<Gameplayads>("Gameplayads");
        r.add_behaviour<PlayerScript>("PlayerScript");
        r.add_behaviour<Complete>("Complete");
        r.add_behaviour<CompleteDetails>("CompleteDetails");
        r.add_behaviour<checkpoints>("checkpoints");
        r.add_behaviour<LineController>("LineController");
        r.add_behaviour<NextLine>("NextLine");
        r.add_behaviour<NextCheckpoint>("NextCheckpoint");
        r.add_behaviour<LightSystem>("LightSystem");
        r.add_behaviour<BlinkLight>("BlinkLight");
        r.add_behaviour<IndicatorButtonLamp>("IndicatorButtonLamp");
        r.add_behaviour<KeysHint>("KeysHint");
        r.add_behaviour<brakes>("brakes");
        r.add_behaviour<TrafficLight>("TrafficLight");
        r.add_behaviour<Traffic>("Traffic");
        r.add_behaviour<TrafficSetting>("TrafficSetting");
        r.add_behaviour<ChaseCamera>("ChaseCamera");
        r.add_behaviour<MiniMap>("MiniMap");
        r.add_behaviour<Speedometer>("Speedometer");
        // Not interchangeable with GameController: run_wide.hpp keeps a separate Seatbeltrule for
        // each of the two.
        r.add_behaviour<GameControllerM2>("GameControllerM2");
        r.add_behaviour<PlayerScriptModetwo>("PlayerScriptModetwo");
        r.add_behaviour<FinishscriptM2>("FinishscriptM2");
        r.add_behaviour<WrongPark>("WrongPark");
        r.add_behaviour<PARKING>("PARKING");
        r.add_behaviour<CompleteM2>("CompleteM2");
        r.add_behaviour<failM2>("failM2");
        r.add_behaviour<FloorTextureM2>("FloorTextureM2");
        r.add_behaviour<Timer>("Timer");
        r.add_behaviour<Mover>("Mover");
        r.add_behaviour<Rotator>("Rotator");
        r.add_behaviour<SeatedDriver>("SeatedDriver");
        r.add_behaviour<Rotation>("Rotation");
        r.add_behaviour<rotObject>("rotObject");
        r.add_behaviour<MagicScript>("MagicScript");
        return r;
    }();
    return registry;
}

} // namespace kerbside
