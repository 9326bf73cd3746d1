// A small parking course scene: the controller with its heads-up display and panels, twenty
// course roots, start points, cameras, win decorations and glide targets, five cars that each
// carry the parking run, a finish detector and two wrong-park zones, and the course's zones (van,
// barrier, stop point, bay) with an obstacle and a floor. Built in code, so the twenty-entry
// arrays stay short to read.
#pragma once

#include "menu/level_lock_m2.hpp"
#include "parking/complete_m2.hpp"
#include "parking/game_controller_m2.hpp"
#include "parking/player_script_modetwo.hpp"
#include "parking/wrong_park.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/animation.hpp"
#include "props/mover.hpp"
#include "support/engine_fixture.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kerbside::testing {

using nlohmann::json;

inline json paths_of(const std::string& prefix, int n) {
    json a = json::array();
    for (int i = 0; i < n; ++i)
        a.push_back(prefix + std::to_string(i));
    return a;
}

inline json named_children(int n, bool active = true) {
    json a = json::array();
    for (int i = 0; i < n; ++i)
        a.push_back({{"name", std::to_string(i)}, {"active", active}});
    return a;
}

inline json ui_button(const std::string& name, const std::string& call, float x, float y) {
    return {{"name", name},
            {"ui", {{"anchor", "top-left"}, {"rect", {x, y, 120, 80}}}},
            {"panel", {{"color", "#404040"}}},
            {"button", {{"target", "/GameController"}, {"call", call}}}};
}

// The controls in a row along the top, the anchors in two rows below: anchor i sits at
// (100 * i, 400 + 100 * (i % 2)).
inline json controls_and_anchors() {
    json bton = json::array(), pos = json::array();
    for (int i = 0; i < 6; ++i)
        bton.push_back({{"name", std::to_string(i)},
                        {"ui", {{"anchor", "top-left"}, {"rect", {10 * i, 10, 60, 60}}}}});
    for (int i = 0; i < 13; ++i)
        pos.push_back(
            {{"name", std::to_string(i)},
             {"ui",
              {{"anchor", i % 2 ? "bottom-left" : "top-left"}, {"rect", {100 * i, 400, 80, 80}}}}});
    return json::array({{{"name", "Bton"}, {"ui", {{"anchor", "stretch"}}}, {"children", bton}},
                        {{"name", "BtnPos"}, {"ui", {{"anchor", "stretch"}}}, {"children", pos}}});
}

inline json car(int n) {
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
    json zone = {{"shape", "box"}, {"size", {0.4, 0.4, 0.4}}, {"trigger", true}};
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

inline json barrier_animation() {
    return {{"enabled", true},
            {"clips",
             {{"opening", {{"duration", 1}, {"tracks", json::array()}}},
              {"closing", {{"duration", 1}, {"tracks", json::array()}}}}},
            {"states",
             {{{"when", {{"Open berrer", true}}}, {"clip", "opening"}},
              {{"when", {{"close berrer", true}}}, {"clip", "closing"}}}},
            {"switches", {{"Open berrer", false}, {"close berrer", true}}}};
}

inline std::string course_scene() {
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
        controller["leveltime"].push_back(1 + i / 10.0);
        starts.push_back({{"name", std::to_string(i)},
                          {"position", {10 * i, 0.6, 0}},
                          {"rotation", {0, 90, 0}}});
        targets.push_back({{"name", std::to_string(i)},
                           {"position", {10 * i, 0.6, 8}},
                           {"rotation", {0, 180, 0}}});
    }
    json cars = json::array();
    for (int n = 1; n <= 5; ++n) {
        cars.push_back(car(n));
        controller["Cars"].push_back("/Cars/Car" + std::to_string(n));
        controller["Flag_player_posM2"].push_back("/Cars/Car" + std::to_string(n) + "/FlagPos");
    }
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
        {{"name", "Notes"}, {"children", named_children(3, false)}},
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
    for (auto& c : controls_and_anchors())
        ui.push_back(c);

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
    return scene.dump();
}

// Progress in memory that remembers which keys were written inside each transaction.
class GroupingStore final : public ProgressStore {
public:
    std::int32_t get_int(std::string_view key) const override { return values.get_int(key); }
    void set_int(std::string_view key, std::int32_t value) override {
        values.set_int(key, value);
        note(key);
    }
    std::string get_text(std::string_view key) const override { return values.get_text(key); }
    void set_text(std::string_view key, std::string_view value) override {
        values.set_text(key, value);
        note(key);
    }
    bool holds_text(std::string_view key) const override { return values.holds_text(key); }

    MemoryProgressStore values;
    std::vector<std::vector<std::string>> groups; // the keys of each finished transaction

protected:
    void begin_group() override { open_ = std::vector<std::string>{}; }
    void end_group() override {
        if (open_) groups.push_back(*open_);
        open_.reset();
    }

private:
    void note(std::string_view key) {
        if (open_) open_->emplace_back(key);
    }
    std::optional<std::vector<std::string>> open_;
};

class CourseFixture : public ::testing::Test {
protected:
    CourseFixture() : ads(0.0), engine(game_registry(), services(), source_path("assets")) {
        game_registry().reset_run_wide();
        install_ui(engine);
        install_physics(engine);
        ads.update(0);
        engine.provide_scene("Garage", R"({"objects": []})");
        engine.provide_scene("2ndMode", course_scene());
    }
    Services services() {
        Services s;
        s.store = &store;
        s.ads = &ads;
        s.audio = &audio;
        s.log = &log;
        s.links = &links;
        s.opener = &opener;
        return s;
    }

    // Loads the course for level `level` and car `car_no` and runs its first frame.
    void open(int level = 0, int car_no = 1) {
        MAINMENU_LevelNoM2() = level;
        Store_CarNo() = car_no;
        engine.load_scene_text("2ndMode", course_scene());
        step();
    }
    // The same, with the engine started.
    void open_and_drive(int level = 0, int car_no = 1) {
        open(level, car_no);
        controller().enginestart();
    }
    static int& MAINMENU_LevelNoM2() { return run_wide::MainMenuValues::LevelNoM2; }
    static int& Store_CarNo() { return run_wide::StoreValues::CarNo; }

    void step(int frames = 1, double dt = 1.0 / 60) {
        for (int i = 0; i < frames; ++i) {
            engine.frame(dt);
            ads.update(dt);
        }
    }
    void run_for(double seconds, double dt = 1.0 / 60) {
        step(static_cast<int>(std::lround(seconds / dt)), dt);
    }

    Scene& scene() { return *engine.scene(); }
    Object& obj(const std::string& path) {
        Object* o = engine.scene()->find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& behaviour(const std::string& path) {
        T* b = obj(path).get<T>();
        if (!b) throw std::runtime_error("no such behaviour on " + path);
        return *b;
    }
    void tap(const std::string& path) {
        ui_of(scene()).tap(ui_rect_of(obj(path), engine.canvas()).centre(), engine.canvas());
    }

    GameControllerM2& controller() { return behaviour<GameControllerM2>("/GameController"); }
    std::string car_path(int n = 1) { return "/Cars/Car" + std::to_string(n); }
    PlayerScriptModetwo& run(int n = 1) { return behaviour<PlayerScriptModetwo>(car_path(n)); }
    bool shown(const std::string& path) { return obj(path).shown(); }
    std::string text(const std::string& path) { return obj(path).get<Label>()->text; }
    int dollars() const { return store.get_int("Dollars"); }
    std::vector<bool> hearts() {
        return {shown("/UI/Hearts/0"), shown("/UI/Hearts/1"), shown("/UI/Hearts/2")};
    }
    void hit(const std::string& path) { run().on_collision_enter(obj(path)); }
    void enter(const std::string& path) { run().on_trigger_enter(obj(path)); }
    void leave(const std::string& path) { run().on_trigger_exit(obj(path)); }
    Animation& anim(const std::string& path) { return *obj(path).get<Animation>(); }

    // The ads calls and log lines since the last call of each.
    std::vector<std::string> new_ad_calls() { return ads.take_calls_since(ad_cursor_); }
    std::vector<std::string> new_log() { return log.take_since(log_cursor_); }

    GroupingStore store;
    BuiltInAds ads;
    RecordingAudioDevice audio;
    DiagnosticLog log;
    Links links;
    RecordingOpener opener;
    Engine engine;

private:
    std::size_t ad_cursor_ = 0;
    std::size_t log_cursor_ = 0;
};

} // namespace kerbside::testing
