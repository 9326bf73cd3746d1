/*
 * Builds, as JSON text, a small parking scene with twenty courses, five cars, their controller and
 * the interface around them. Small helpers make the repeated parts, and course_scene() joins them
 * into one tree and returns it as a string, so nothing is loaded here. Objects refer to each other
 * by path, which means that a name or count changed in the tree must also change in the lists of
 * paths. Many positions and times are worked out from an index, so a test can tell from a number
 * which course or car was used.
 */
#include "course_fixture.hpp"

#include <nlohmann/json.hpp>

namespace kerbside::testing {

namespace {

using nlohmann::json;

// Gives the paths of the children that named_children() makes: "/UI/Hearts/" with n = 3 becomes
// "/UI/Hearts/0" to "/UI/Hearts/2". The prefix must end with a slash.
json paths_of(const std::string& prefix, int n) {
    // Started as an array because a default json is null; with n = 0 the result is then an empty
    // list.
    json a = json::array();
    for (int i = 0; i < n; ++i)
        a.push_back(prefix + std::to_string(i));
    return a;
}

// Names run from "0" to n - 1, and n must cover the count given to paths_of() for the same parent.
json named_children(int n, bool active = true) {
    json a = json::array();
    for (int i = 0; i < n; ++i)
        a.push_back({{"name", std::to_string(i)}, {"active", active}});
    return a;
}

// Three hidden warnings, each with the line that says what was hit.
json warnings() {
    // In nlohmann's brace lists, a list made only of pairs that begin with a string becomes an
    // object and any other list an array. A list of children therefore needs one more pair of
    // braces than a single object, even when it holds one child.
    json a = named_children(3, false);
    for (json& w : a)
        w["children"] = {{{"name", "Why"},
                          {"active", false},
                          {"children", {{{"name", "Text"}, {"label", {{"text", ""}}}}}}}};
    return a;
}

// The target is fixed to the controller, so buttons that call something else are written out in
// course_scene(). The rect is x, y, width and height.
json ui_button(const std::string& name, const std::string& call, float x, float y) {
    return {{"name", name},
            {"ui", {{"anchor", "top-left"}, {"rect", {x, y, 120, 80}}}},
            {"panel", {{"color", "#404040"}}},
            {"button", {{"target", "/GameController"}, {"call", call}}}};
}

// The controls in a row along the top, the anchors in two rows below: anchor i sits at
// (100 * i, 400 + 100 * (i % 2)).
json controls_and_anchors() {
    // The 6 controls and 13 anchors have to match the Bton and BtnPos lists of the controller.
    json bton = json::array(), pos = json::array();
    // The controls are 60 wide but only 10 apart, so they overlap: control 5 starts at x = 50,
    // still inside control 0.
    for (int i = 0; i < 6; ++i)
        bton.push_back({{"name", std::to_string(i)},
                        {"ui", {{"anchor", "top-left"}, {"rect", {10 * i, 10, 60, 60}}}}});
    // Every rect has the same y of 400; the second row comes from the odd anchors being tied to
    // the bottom edge instead of the top.
    for (int i = 0; i < 13; ++i)
        pos.push_back(
            {{"name", std::to_string(i)},
             {"ui",
              {{"anchor", i % 2 ? "bottom-left" : "top-left"}, {"rect", {100 * i, 400, 80, 80}}}}});
    return json::array({{{"name", "Bton"}, {"ui", {{"anchor", "stretch"}}}, {"children", bton}},
                        {{"name", "BtnPos"}, {"ui", {{"anchor", "stretch"}}}, {"children", pos}}});
}

// Makes car n, counted from 1. All cars start inactive at the same spot and share the interface,
// targets and course objects; the name, the badges, the Back zone and the flag position are their
// own.
json car(int n) {
    // Has to agree with the name given below and with the "Cars" parent in the scene, or the car's
    // references to its own children break.
    const std::string p = "/Cars/Car" + std::to_string(n);
    json run = {{"EndContrl", "/UI/Controls"},
                {"EndCamera", "/EndCamera"},
                {"EndCameraR", "/EndCameraR"},
                {"Silon", "/UI/Silon"},
                {"ParkArrow", "/UI/ParkArrow"},
                {"backwrong", p + "/Back"},
                {"VanAni", "/Course/Van"},
                {"hearts", paths_of("/UI/Hearts/", 3)},
                {"win", paths_of("/Win/", 20)},
                {"PModel", paths_of("/PModel/", 20)},
                {"line", paths_of("/Lines/", 20)},
                {"Notification", paths_of("/UI/Notes/", 3)},
                {"PlayerCountryProfileM2", {p + "/Badge/0", p + "/Badge/1"}}};
    // The same small trigger cube serves three children. The body is 4 long, so Front and Back at
    // z 2 and -2 sit on its ends: the front cube spans 1.8 to 2.2.
    json zone = {{"shape", "box"}, {"size", {0.4, 0.4, 0.4}}, {"trigger", true}};
    // The body is kinematic and has no gravity, so the car stays where it is put. It is 1 high and
    // centred at y = 0.6, which leaves 0.1 above the floor. Mover starts disabled and Back
    // inactive. FlagPos lies at z = -0.5 * n, -0.5 for car 1 and -2.5 for car 5, so a flag's place
    // tells which car it belongs to.
    return {
        {"name", "Car" + std::to_string(n)},
        {"active", false},
        {"position", {0, 0.6, 0}},
        {"body", {{"mass", 1200}, {"kinematic", true}, {"gravity", false}}},
        {"collider", {{"shape", "box"}, {"size", {1.8, 1.0, 4.0}}}},
        {"vehicle", {{"driven", true}}},
        {"behaviours",
         {{{"type", "PlayerScriptModetwo"}, {"fields", run}},
          {{"type", "Mover"},
           {"enabled", false},
           {"fields", {{"target", paths_of("/Targets/", 20)}, {"speed", 90}, {"moveSpeed", 4}}}}}},
        {"children",
         {{{"name", "Finish"},
           {"position", {0, 0, 0.5}},
           {"collider", zone},
           {"behaviours", {{{"type", "FinishscriptM2"}}}}},
          {{"name", "Front"},
           {"position", {0, 0, 2.0}},
           {"collider", zone},
           {"behaviours", {{{"type", "WrongPark"}, {"fields", {{"wrongmsg", "/UI/WrongMsg"}}}}}}},
          {{"name", "Back"},
           {"active", false},
           {"position", {0, 0, -2.0}},
           {"collider", zone},
           {"behaviours", {{{"type", "WrongPark"}, {"fields", {{"wrongmsg", "/UI/WrongMsg"}}}}}}},
          {{"name", "FlagPos"}, {"position", {0, 1.5, -0.5 * n}}},
          {{"name", "Badge"}, {"children", named_children(2, false)}}}}};
}

// The clips have a length but no tracks, so they can be told apart by name and time while nothing
// moves. The switch names stand both in the states and in the starting values and must match
// letter for letter. At the start only the closing state's condition holds.
json barrier_animation() {
    return {{"enabled", true},
            {"clips",
             {{"opening", {{"duration", 1}, {"tracks", json::array()}}},
              {"closing", {{"duration", 1}, {"tracks", json::array()}}}}},
            {"states",
             {{{"when", {{"Open berrer", true}}}, {"clip", "opening"}},
              {{"when", {{"close berrer", true}}}, {"clip", "closing"}}}},
            {"switches", {{"Open berrer", false}, {"close berrer", true}}}};
}

} // namespace

std::string course_scene() {
    // Holds the controller's fields, mostly paths into the tree below. The leveltime, Cars and
    // Flag_player_posM2 lists start empty and are filled by the loops that follow; this must
    // happen before the scene is put together, as the object is copied into it there.
    json controller = {{"Seatbelt", "/UI/Seatbelt"},
                       {"CoinText", "/UI/Coins"},
                       {"leveltime", json::array()},
                       {"CarunlockSound", "/CarunlockSound"},
                       {"LevelFailPanelM2", "/UI/Fail"},
                       {"LevelCompletePanelM2", "/UI/Complete"},
                       {"EngineStartButton", "/UI/Engine"},
                       {"LoadingPanelM2", "/UI/Loading"},
                       {"Adv_panelM2_complete", "/UI/AdvComplete"},
                       {"Adv_panelM2_fail", "/UI/AdvFail"},
                       {"Earning", "/UI/Earning"},
                       {"Sound", "/Sound"},
                       {"Modetwo_music", "/Music"},
                       {"Winmusic", "/Winmusic"},
                       {"flagM2", "/Flag"},
                       {"LevelsM2", paths_of("/Levels/", 20)},
                       {"LoadingPaneltxt", paths_of("/UI/Loading/", 3)},
                       {"positionsM2", paths_of("/Starts/", 20)},
                       {"Cars", json::array()},
                       {"CameraStart", paths_of("/Cameras/", 20)},
                       {"Flag_player_posM2", json::array()},
                       {"Bton", paths_of("/UI/Bton/", 6)},
                       {"BtnPos", paths_of("/UI/BtnPos/", 13)}};
    // Course n's opening shot lasts 1 + n / 10 seconds; its start point is at x = 10 n.
    json starts = json::array(), targets = json::array();
    for (int i = 0; i < 20; ++i) {
        // Dividing by 10.0 keeps the fraction: course 5 gets 1.5 seconds, where whole-number
        // division would give 1.
        controller["leveltime"].push_back(1 + i / 10.0);
        starts.push_back({{"name", std::to_string(i)},
                          {"position", {10 * i, 0.6, 0}},
                          {"rotation", {0, 90, 0}}});
        // Target i lies 8 along z from start i and is turned to 180 instead of 90, so both place
        // and heading differ: course 3 goes from (30, 0.6, 0) to (30, 0.6, 8).
        targets.push_back({{"name", std::to_string(i)},
                           {"position", {10 * i, 0.6, 8}},
                           {"rotation", {0, 180, 0}}});
    }
    json cars = json::array();
    // Cars count from 1 but the lists from 0, so index 0 means Car1. Each pass adds to both lists,
    // which keeps a car and its flag position at the same index.
    for (int n = 1; n <= 5; ++n) {
        cars.push_back(car(n));
        controller["Cars"].push_back("/Cars/Car" + std::to_string(n));
        controller["Flag_player_posM2"].push_back("/Cars/Car" + std::to_string(n) + "/FlagPos");
    }
    // What starts hidden matters: the hearts are on, while the warnings, result panels and loading
    // texts wait to be switched on. ParkArrow's button is tied to Car1, so a tap on it reaches
    // that car; the Park button calls the PARKING behaviour on itself.
    json ui = json::array({
        ui_button("Seatbelt", "SeatbeltFun", 20, 100),
        {{"name", "Coins"}, {"label", {{"text", ""}}}},
        {{"name", "Engine"}, {"active", false}},
        {{"name", "Controls"}},
        {{"name", "Silon"}, {"active", false}},
        {{"name", "WrongMsg"}, {"active", false}},
        {{"name", "ParkArrow"},
         {"active", false},
         {"ui", {{"anchor", "center"}, {"rect", {0, 0, 160, 160}}}},
         {"image", json::object()},
         {"button", {{"target", "/Cars/Car1"}, {"call", "parking_button"}}},
         {"children", named_children(2, false)}},
        {{"name", "Park"},
         {"ui", {{"anchor", "bottom"}, {"rect", {0, -20, 160, 80}}}},
         {"panel", {{"color", "#208020"}}},
         {"button", {{"target", "/UI/Park"}, {"call", "parking_button"}}},
         {"behaviours", {{{"type", "PARKING"}}}}},
        {{"name", "Hearts"}, {"children", named_children(3)}},
        {{"name", "Notes"}, {"children", warnings()}},
        {{"name", "Earning"},
         {"active", false},
         {"children",
          {{{"name", "0"}},
           {{"name", "1"}},
           {{"name", "2"}},
           {{"name", "3"}},
           {{"name", "4"}},
           {{"name", "Amount"}, {"label", {{"text", ""}}}}}}},
        {{"name", "AdvComplete"}, {"active", false}},
        {{"name", "AdvFail"}, {"active", false}},
        {{"name", "Complete"},
         {"active", false},
         {"behaviours",
          {{{"type", "CompleteM2"},
            {"fields",
             {{"levelReward", "/UI/Complete/Reward"}, {"CoinText", "/UI/Complete/Coins"}}}},
           {{"type", "LevelLockM2"}}}},
         {"children",
          {{{"name", "Reward"}, {"label", {{"text", ""}}}},
           {{"name", "Coins"}, {"label", {{"text", ""}}}}}}},
        {{"name", "Fail"},
         {"active", false},
         {"behaviours",
          {{{"type", "failM2"},
            {"fields",
             {{"levelReward", "/UI/Fail/Reward"},
              {"CoinText", "/UI/Fail/Coins"},
              {"Seatbelt", "/UI/Seatbelt"}}}}}},
         {"children",
          {{{"name", "Reward"}, {"label", {{"text", ""}}}},
           {{"name", "Coins"}, {"label", {{"text", ""}}}}}}},
        {{"name", "Loading"}, {"active", false}, {"children", named_children(3, false)}},
    });
    // Added one by one, so Bton and BtnPos become direct children of UI and paths such as
    // /UI/BtnPos/12 resolve; pushing the array whole would nest it.
    for (auto& c : controls_and_anchors())
        ui.push_back(c);

    // The floor's top is at y = 0 and it reaches from -200 to 200, under all starts (x 0 to 190)
    // and the props at x -50 to -90, which stand clear of them. On course 0's line the barrier
    // lies at z = -20 and the bay at z = 20. The bay is 3 by 5 and a car 1.8 by 4, so a straight,
    // centred car has 0.6 free on each side and 0.5 at each end. Switcher has to stay behind
    // LineSwitch2 in the list to start after it.
    json scene = {
        {"objects",
         {
             {{"name", "UI"}, {"ui", {{"anchor", "stretch"}}}, {"children", ui}},
             {{"name", "GameController"},
              {"behaviours", {{{"type", "GameControllerM2"}, {"fields", controller}}}}},
             {{"name", "Sound"}, {"active", false}},
             {{"name", "Music"}, {"active", false}},
             {{"name", "Winmusic"}},
             {{"name", "CarunlockSound"}, {"active", false}},
             {{"name", "Flag"}},
             {{"name", "EndCamera"}, {"active", false}},
             {{"name", "EndCameraR"}, {"active", false}},
             {{"name", "Levels"}, {"children", named_children(20, false)}},
             {{"name", "Starts"}, {"children", starts}},
             {{"name", "Targets"}, {"children", targets}},
             {{"name", "Cameras"}, {"children", named_children(20, false)}},
             {{"name", "Win"}, {"children", named_children(20, false)}},
             {{"name", "PModel"}, {"children", named_children(20)}},
             {{"name", "Lines"}, {"children", named_children(20)}},
             {{"name", "Floor"},
              {"tag", "Ground"},
              {"position", {0, -0.5, 0}},
              {"collider", {{"shape", "box"}, {"size", {400, 1, 400}}}}},
             {{"name", "Course"},
              {"children",
               {{{"name", "Cone"}, {"position", {-50, 0.5, 0}}},
                {{"name", "Wall"}, {"position", {-60, 0.5, 0}}},
                {{"name", "Kerb"}, {"tag", "Ground"}, {"position", {-70, 0.5, 0}}},
                {{"name", "VanZone"}, {"tag", "MoveVanAni"}},
                {{"name", "Van"},
                 {"children",
                  {{{"name", "Body"},
                    {"animation",
                     {{"enabled", false},
                      {"clip", "drive"},
                      {"clips", {{"drive", {{"duration", 3}, {"tracks", json::array()}}}}}}}}}}},
                // Across the line x = 0 at z -20.5 to -19.5.
                {{"name", "Barrier"},
                 {"tag", "OpenBarrier"},
                 {"position", {0, 0.6, -20}},
                 {"collider", {{"shape", "box"}, {"size", {4, 2, 1}}, {"trigger", true}}},
                 {"children", {{{"name", "Arm"}, {"animation", barrier_animation()}}}}},
                {{"name", "Barrier2"},
                 {"tag", "OpenBarrier"},
                 {"children", {{{"name", "Arm"}, {"animation", barrier_animation()}}}}},
                {{"name", "Stop"}, {"tag", "stopplayer"}},
                {{"name", "Route"},
                 {"children",
                  {{{"name", "A"}},
                   {{"name", "B"}, {"active", false}},
                   {{"name", "C"}, {"active", false}}}}},
                {{"name", "LineSwitch"},
                 {"tag", "line"},
                 {"position", {-80, 0.5, 0}},
                 {"collider", {{"shape", "box"}, {"size", {4, 2, 1}}, {"trigger", true}}}},
                // A second switch that holds its own pair of lines.
                {{"name", "LineSwitch2"},
                 {"tag", "line"},
                 {"position", {-90, 0.5, 0}},
                 {"collider", {{"shape", "box"}, {"size", {4, 2, 1}}, {"trigger", true}}},
                 {"behaviours",
                  {{{"type", "NextLine"},
                    {"fields",
                     {{"Previusline", "/Course/Route/B"}, {"Nxtline", "/Course/Route/C"}}}}}}},
                // Started last: the course's switcher.
                {{"name", "Switcher"},
                 {"behaviours",
                  {{{"type", "NextLine"},
                    {"fields",
                     {{"Previusline", "/Course/Route/A"}, {"Nxtline", "/Course/Route/B"}}}}}}},
                // The bay spans z 17.5 to 22.5 around x = 0.
                {{"name", "Bay"},
                 {"tag", "finishpoint"},
                 {"position", {0, 0.6, 20}},
                 {"collider", {{"shape", "box"}, {"size", {3, 2, 5}}, {"trigger", true}}}}}}},
             {{"name", "Cars"}, {"children", cars}},
         }}};
    // The tree is built anew on each call, so a test may alter the returned text without affecting
    // others.
    return scene.dump();
}

} // namespace kerbside::testing
