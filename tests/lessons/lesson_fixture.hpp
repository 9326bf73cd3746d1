// A small lesson scene: the controller with every panel it names, five cars (car 1 carries the
// judge and its indicators), banners with their amount labels at the children the game writes,
// and one zone of every tag, so that tests can hand zone entries to the car directly.
#pragma once

#include "lessons/complete.hpp"
#include "lessons/game_controller.hpp"
#include "lessons/player_script.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "support/engine_fixture.hpp"

#include <string>
#include <vector>

namespace kerbside::testing {

// n empty children, then a label child: the amount label sits at child index n.
inline std::string banner(const std::string& name, int label_index) {
    // The banner starts hidden, so a test can tell that the game brought it up. An index of 5
    // gives c0 to c4 and then Amount; the count matters because the label is found by its position
    // among the children.
    std::string s = R"({"name": ")" + name + R"(", "active": false, "children": [)";
    for (int i = 0; i < label_index; ++i)
        s += R"({"name": "c)" + std::to_string(i) + R"("}, )";
    return s + R"({"name": "Amount", "label": {"text": ""}}]})";
}

// Gives count objects named prefix0, prefix1 and so on, parted by commas but without the list's
// brackets, so the caller can put them in a list of its own. extra goes inside each object after
// the name and so must begin with a comma. A count of 0 gives an empty string.
inline std::string numbered(const std::string& prefix, int count, const std::string& extra = "") {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ", ";
        s += R"({"name": ")" + prefix + std::to_string(i) + R"(")" + extra + "}";
    }
    return s;
}

// The counterpart of numbered(), for fields that hold a list of objects: paths("/Levels", "L", 2)
// gives ["/Levels/L0", "/Levels/L1"], brackets included. Prefix and count must match those given
// to numbered(), or the field names objects the scene does not have.
inline std::string paths(const std::string& parent, const std::string& prefix, int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i)
        s += (i ? ", \"" : "\"") + parent + "/" + prefix + std::to_string(i) + "\"";
    return s + "]";
}

// n is the number in the car's name and counts from 1. A judged car also gets indicators, badges
// and the PlayerScript, whose fields name objects of the lesson scene, so its text makes sense
// only inside that scene.
inline std::string car(int n, bool judged) {
    std::string name = "Car" + std::to_string(n);
    // The car starts hidden, kinematic and without gravity: it stays where it is put until the
    // controller shows it and starts the engine. The children list is left open here so that a
    // judged car can add to it.
    std::string s = R"({"name": ")" + name + R"(", "tag": "Player", "active": false,
        "position": [0, 1, 0],
        "body": {"mass": 1200, "kinematic": true, "gravity": false, "drag": 0.05},
        "collider": {"shape": "box", "size": [2, 1, 4]},
        "vehicle": {"driven": true},
        "children": [{"name": "FlagSpot", "position": [0, 2, -1]})";
    if (judged)
        s += R"(,
          {"name": "LeftIndicator", "active": false, "children": [{"name": "Lamp"}]},
          {"name": "RightIndicator", "active": false, "children": [{"name": "Lamp"}]},
          {"name": "Badges", "children": [)" +
             numbered("Badge", 3, R"(, "active": false)") + R"(]})";
    s += "]";
    // Paths with a leading slash start at the root of the scene; those without one, such as
    // LeftIndicator, name children of the car.
    if (judged)
        s += R"(, "behaviours": [{"type": "PlayerScript", "fields": {
          "speedImage": "/UI/StopPrompt", "notification": "/UI/Warning",
          "controlcanvas": "/UI/Controls", "EndCamera": "/EndCamera", "EndContrl": "/UI/EndControls",
          "ParkArrow": "/UI/ParkArrow", "leftimage": "/UI/LeftPrompt", "Rightimage": "/UI/RightPrompt",
          "LeftIndicator": "LeftIndicator", "RightIndicator": "RightIndicator",
          "Deduction": "/UI/Deduction", "Earning": "/UI/Earning", "Finishsound": "/FinishSound",
          "CheckpopintSound": "/CheckpointSound",
          "hearts": ["/UI/Hearts/H0", "/UI/Hearts/H1", "/UI/Hearts/H2"],
          "PlayerCountryProfile": ["Badges/Badge0", "Badges/Badge1", "Badges/Badge2"],
          "Earningheart": "/UI/EarningHeart", "Earningbox": "/UI/EarningBox",
          "Earningcandy": "/UI/EarningCandy", "Earningdiamond": "/UI/EarningDiamond",
          "Earningkey": "/UI/EarningKey" }}])";
    return s + "}";
}

// Returns the scene as text, so a test can load it directly or hand it to provide_scene() for the
// controller to load by name. The numbered parts are put together first and then set into the
// fixed text.
inline std::string lesson_scene() {
    std::string ui_buttons;
    // Each entry begins with a comma because the list it joins opens with a child X. Button B0 is
    // therefore child 1, not child 0. All six start centred at (0, 0), which makes a moved button
    // easy to tell.
    for (int i = 0; i < 6; ++i)
        ui_buttons += R"(, {"name": "B)" + std::to_string(i) +
                      R"(", "ui": {"anchor": "center", "rect": [0, 0, 80, 80]}})";
    std::string anchors;
    // P0 to P4 hang at the bottom right, P5 to P12 at the bottom left. The offsets differ for each
    // one, P3 being at (30, -15), so a place tells which anchor was used.
    for (int i = 0; i < 13; ++i)
        anchors += R"(, {"name": "P)" + std::to_string(i) + R"(", "ui": {"anchor": ")" +
                   (i < 5 ? "bottom-right" : "bottom-left") + R"(", "rect": [)" +
                   std::to_string(10 * i) + ", " + std::to_string(-5 * i) + ", 10, 10]}}";
    // The controller's lists follow the numbering of the objects: /Car1 is entry 0 of Cars, while
    // L0 is entry 0 of Levels. Two zones share the tags red, notred, stopsign and trueturn, so a
    // test can enter two different zones of one kind. Only the stop signs have colliders, at z 300
    // and 400, well away from the start at (100, 0.5, 40).
    return R"({"objects": [
      {"name": "UI", "ui": {"anchor": "stretch"}, "children": [
        {"name": "Coins", "ui": {"anchor": "top-left", "rect": [10, 10, 200, 40]},
         "label": {"text": ""}},
        {"name": "Seatbelt", "ui": {"anchor": "top", "rect": [0, 10, 80, 80]},
         "button": {"target": "/GameController", "call": "SeatbeltFun"}},
        {"name": "EngineButton", "active": false}, {"name": "FailPanel", "active": false},
        {"name": "LoadingPanel", "active": false}, {"name": "AdComplete", "active": false},
        {"name": "AdFail", "active": false}, {"name": "LicencePanel", "active": false},
        {"name": "StopPrompt", "active": false}, {"name": "Warning", "active": false},
        {"name": "Controls"}, {"name": "EndControls"},
        {"name": "LeftPrompt", "active": false}, {"name": "RightPrompt", "active": false},
        {"name": "ParkArrow", "active": false, "ui": {"anchor": "center", "rect": [0, 0, 50, 50]},
         "image": {}, "children": [{"name": "Car", "active": false}, {"name": "Bay", "active": false}]},
        {"name": "Hearts", "children": [)" +
           numbered("H", 3) + R"(]},
        {"name": "LoadingTexts", "children": [)" +
           numbered("T", 3, R"(, "active": false)") + R"(]},
        {"name": "Instructions", "children": [)" +
           numbered("I", 5, R"(, "active": false)") + R"(]},
        )" +
           banner("Earning", 5) + ", " + banner("Deduction", 6) + ", " + banner("EarningHeart", 5) +
           ", " + banner("EarningBox", 5) + ", " + banner("EarningCandy", 5) + ", " +
           banner("EarningDiamond", 5) + ", " + banner("EarningKey", 5) + R"(,
        {"name": "CompletePanel", "active": false, "children": [
          {"name": "Reward", "label": {"text": ""}}, {"name": "Rule", "label": {"text": ""}},
          {"name": "Fine", "label": {"text": "", "color": "#ff0000"}},
          {"name": "Balance", "label": {"text": ""}}, {"name": "Drive", "label": {"text": ""}},
          {"name": "Rules", "children": [)" +
           numbered("R", 5, R"(, "active": false)") + R"(]}],
         "behaviours": [{"type": "LevelLock"}, {"type": "Complete", "fields": {
           "Reward": "Reward", "Rule": "Rule", "TotalFine": "Fine", "TotalReward": "Balance",
           "DriveTotal": "Drive", "NoFineColor": "#00ff00",
           "Rules": )" +
           paths("/UI/CompletePanel/Rules", "R", 5) + R"( }}]},
        {"name": "Buttons", "ui": {"anchor": "stretch"}, "children": [{"name": "X"})" +
           ui_buttons +
           R"(]},
        {"name": "Anchors", "ui": {"anchor": "stretch"}, "children": [{"name": "X"})" +
           anchors +
           R"(]}
      ]},
      {"name": "Sound"}, {"name": "Music"}, {"name": "WinMusic"}, {"name": "UnlockSound", "active": false},
      {"name": "FinishSound", "active": false}, {"name": "Flag"},
      {"name": "CheckpointSound", "audio": {"clip": "coin"}},
      {"name": "EndCamera", "active": false},
      {"name": "Levels", "children": [)" +
           numbered("L", 5, R"(, "active": false)") + R"(]},
      {"name": "Starts", "children": [)" +
           numbered("S", 5, R"(, "position": [100, 0.5, 40], "rotation": [0, 90, 0])") + R"(]},
      {"name": "IntroCameras", "children": [)" +
           numbered("C", 5, R"(, "active": false)") + R"(]},
      )" + car(1, true) +
           ", " + car(2, false) + ", " + car(3, false) + ", " + car(4, false) + ", " +
           car(5, false) + R"(,
      {"name": "Zones", "children": [
        {"name": "red", "tag": "red"}, {"name": "red2", "tag": "red"},
        {"name": "green", "tag": "notred"}, {"name": "green2", "tag": "notred"},
        {"name": "stop", "tag": "stopsign", "position": [0, 0, 300],
         "collider": {"size": [4, 2, 2], "trigger": true},
         "children": [{"name": "Early", "active": false}]},
        {"name": "stop2", "tag": "stopsign", "position": [0, 0, 400],
         "collider": {"size": [4, 2, 2], "trigger": true},
         "children": [{"name": "Early", "active": false}]},
        {"name": "doller", "tag": "Doller"}, {"name": "doller1", "tag": "Doller1"},
        {"name": "left", "tag": "Leftturn"}, {"name": "right", "tag": "Rightturn"},
        {"name": "turn", "tag": "trueturn"}, {"name": "turn2", "tag": "trueturn"},
        {"name": "park", "tag": "parking"},
        {"name": "s25", "tag": "SpeedLimitstart"}, {"name": "e25", "tag": "SpeedLimitend"},
        {"name": "s50", "tag": "SpeedLimitstart50"}, {"name": "e50", "tag": "SpeedLimitend50"},
        {"name": "s100", "tag": "SpeedLimitstart100"}, {"name": "e100", "tag": "SpeedLimitend100"},
        {"name": "openfinish", "tag": "openfinsh", "children": [{"name": "Gate", "active": false}]},
        {"name": "arrow", "tag": "arrow", "children": [{"name": "On", "active": false}, {"name": "Off"}]},
        {"name": "CP coin", "tag": "checkpoint"}, {"name": "CP heart", "tag": "checkpoint"},
        {"name": "CP box", "tag": "checkpoint"}, {"name": "CP candy", "tag": "checkpoint"},
        {"name": "CP diamond", "tag": "checkpoint"}, {"name": "CP key", "tag": "checkpoint"},
        {"name": "Checkpoint 1", "tag": "checkpoint"}, {"name": "CP coin2", "tag": "checkpoint"},
        {"name": "plain", "tag": "Untagged"}
      ]},
      {"name": "GameController", "behaviours": [{"type": "GameController", "fields": {
        "Seatbelt": "/UI/Seatbelt", "CoinText": "/UI/Coins", "CarunlockSound": "/UnlockSound",
        "LevelFailPanel": "/UI/FailPanel", "LevelCompletePanel": "/UI/CompletePanel",
        "LoadingPanel": "/UI/LoadingPanel", "Adv_panel_complete": "/UI/AdComplete",
        "Adv_panelfail": "/UI/AdFail", "EngineButton": "/UI/EngineButton", "Earning": "/UI/Earning",
        "Sound": "/Sound", "Gameplay_music": "/Music", "Winmusic": "/WinMusic",
        "licensepanel": "/UI/LicencePanel", "flag": "/Flag",
        "Levels": )" +
           paths("/Levels", "L", 5) + R"(,
        "positions": )" +
           paths("/Starts", "S", 5) + R"(,
        "levelInst": )" +
           paths("/UI/Instructions", "I", 5) + R"(,
        "Cars": ["/Car1", "/Car2", "/Car3", "/Car4", "/Car5"],
        "CameraStart": )" +
           paths("/IntroCameras", "C", 5) + R"(,
        "Bton": )" +
           paths("/UI/Buttons", "B", 6) + R"(,
        "BtnPos": )" +
           paths("/UI/Anchors", "P", 13) + R"(,
        "Flag_player_pos": ["/Car1/FlagSpot", "/Car2/FlagSpot", "/Car3/FlagSpot",
                            "/Car4/FlagSpot", "/Car5/FlagSpot"],
        "loadingtxt": )" +
           paths("/UI/LoadingTexts", "T", 3) + R"( }}]}
    ]})";
}

// Gives the lesson tests their scene and short ways to reach its objects. The order is to set the
// level, the car and the stored keys, then call open_lesson() or drive(), then act and look. The
// helpers find objects by path at each call, so they go on working after another scene has loaded.
class LessonFixture : public EngineFixture {
protected:
    // Car 1 is the one with the judge, so it is the choice unless a test picks another before
    // loading.
    LessonFixture() { Store_CarNo() = 1; }
    static int& Store_CarNo() { return run_wide::StoreValues::CarNo; }
    // Returned by reference, like the car number, so that a test can both set and read it. It is
    // not set here: a test that depends on the level sets it itself.
    static int& MAINMENU_LevelNo() { return run_wide::MainMenuValues::LevelNo; }

    // Loads the lesson and runs its first frame.
    void open_lesson() {
        // The same name the controller asks for on next() and RESTART(). Loading here does not
        // register the scene for those, which is why such tests also call provide_scene().
        load(lesson_scene(), "GamePlay");
        // The controller's start runs in this frame; before it no level, car or button layout has
        // been put in place.
        step();
    }
    // Through the intro to a running engine, with the judge started.
    void drive() {
        open_lesson();
        // With the first frame this comes to 10.52 s, just past the moment near 10.4 s when the
        // intro brings up the engine button.
        run_for(10.5);
        controller().enginestart();
        step();
    }

    // Do not keep the reference across a scene load, as it belongs to the scene it was found in.
    GameController& controller() { return behaviour<GameController>("/GameController"); }
    // Works for car 1 alone, the other cars being built without a PlayerScript.
    PlayerScript& judge() { return behaviour<PlayerScript>("/Car1"); }
    // Hands the zone straight to the judge, with no physics involved: the car need not be near it,
    // the zone needs no collider, and no leaving event follows.
    void enter(const std::string& zone) { judge().on_trigger_enter(obj("/Zones/" + zone)); }

    bool shown(const std::string& path) { return obj(path).shown(); }
    std::string text(const std::string& path) {
        Label* l = obj(path).get<Label>();
        // Throws instead of returning an empty text, since some tests expect an empty label and
        // would otherwise pass on an object without one.
        if (!l) throw std::runtime_error("no label on " + path);
        return l->text;
    }
    int dollars() const { return store.get_int("Dollars"); }
    int hearts_shown() {
        int n = 0;
        for (int i = 0; i < 3; ++i)
            n += shown("/UI/Hearts/H" + std::to_string(i)) ? 1 : 0;
        return n;
    }
    // Gives the requests made since the last call and moves on past them, so calling it and
    // ignoring the result clears the list before the step under test.
    std::vector<std::string> new_ad_calls() { return ads.take_calls_since(ad_cursor_); }

private:
    // Starts at 0, so the first call also returns what was asked for while the scene started.
    std::size_t ad_cursor_ = 0;
};

} // namespace kerbside::testing
