/*
 * Lets a LevelDriver play the running level inside one script line. The words and the scene are
 * checked before anything moves. Then one cycle repeats: the driver updates its inputs, a single
 * frame runs, and the clock advances by one step. After the loop the scripted controls are reset,
 * so the last ones are not left held for the next line.
 */
#include "app/core/scenario_autodrive.hpp"

#include "app/core/scenario.hpp"
#include "autopilot/level_driver.hpp"

namespace kerbside {

void register_autodrive_command(Engine& engine) {
    // autodrive [break RULE]: the autopilot plays the rest of the level as a player would (the
    // engine button, the seat belt, the route, the indicators, PARK) until the complete or the
    // fail panel shows.
    Scenario::add_command(
        engine, "autodrive",
        [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
            Breach breach = Breach::None;
            if (w.size() == 3 && w[1] == "break") {
                auto b = breach_from_name(w[2]);
                if (!b)
                    throw ScenarioError("autodrive break needs red, indicator, stop, speed or "
                                        "obstacle, got \"" +
                                        w[2] + "\"");
                breach = *b;
            } else if (w.size() != 1) {
                throw ScenarioError("usage: autodrive [break RULE]");
            }
            Scene* scene = sc.engine().scene();
            if (!scene || (scene->name() != "GamePlay" && scene->name() != "2ndMode"))
                throw ScenarioError("autodrive: no lesson or course is running");
            // Obstacle belongs to 2ndMode and the other rules to GamePlay. With "break red" in
            // 2ndMode the two sides are false and true, so the line is refused; None fits either
            // scene.
            if ((breach == Breach::Obstacle) != (scene->name() == "2ndMode") &&
                breach != Breach::None)
                throw ScenarioError(
                    std::string("autodrive: break ") + breach_name(breach) + " is a rule of " +
                    (breach == Breach::Obstacle ? "the parking courses" : "the lessons"));
            LevelDriver driver(breach);
            const double limit = 400; // seconds of game time
            double t = 0;
            while (!driver.over()) {
                // The frame just played may have changed the scene or asked to quit, so this is
                // tested before the driver updates again. Stopping here is not an error.
                if (sc.engine().scene() != scene || sc.engine().quit_requested()) break;
                if (t > limit)
                    throw ScenarioError("autodrive: the level did not end within " +
                                        number_text(limit) + " s");
                driver.update(sc.engine(), sc.step());
                sc.frames(1);
                t += sc.step();
            }
            DriveInput::of(sc.engine()).script() = {};
        });
}

} // namespace kerbside
