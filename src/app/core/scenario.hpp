// Scenario scripts: one command a line, played against the running game, so that a play-through
// can be reproduced without writing C++. See the README for the commands.
#pragma once

#include "app/core/game_host.hpp"

#include <functional>
#include <iosfwd>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kerbside {

// A line that cannot be played: an unknown command or a target that names nothing.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest a `wait` or `frames` line may run: one hour of game time, far past any play-through
// and short enough that a slip of the finger (`wait 1e300`) ends with a message, not a hang.
inline constexpr double kScriptWaitLimit = 3600;

// A script line as read: its words, and the line without its comment.
struct ScriptLine {
    std::vector<std::string> words;
    std::string text;
};

// Takes the comment off a line and splits it into words; throws ScenarioError for a quote that
// is not closed.
ScriptLine read_script_line(const std::string& raw);

class Scenario;
using ScenarioCommand =
    std::function<void(Scenario&, const std::vector<std::string>& words, const std::string& rest)>;

class Scenario {
public:
    Scenario(GameHost& host, std::ostream& out);

    // Plays the script; throws ScenarioError naming the line.
    void run(std::istream& in, const std::string& name);
    // One line (without its number in errors).
    void run_line(const std::string& line);

    // Runs whole frames at the runner's fixed step; throws ScenarioError once the script has used
    // up its game time (set_time_budget).
    void frames(long n);
    // The game time the whole script may play, in seconds (none by default): for harnesses that
    // play many unknown scripts.
    void set_time_budget(double seconds);
    double step() const { return 1.0 / host_.options().fps; }

    // The object a TARGET names (see the README); throws ScenarioError when it names nothing.
    Object& target(const std::string& text);
    GameHost& host() { return host_; }
    Engine& engine() { return host_.engine(); }
    // Where a command writes what it prints: held until the line has been played, so that a
    // line that fails prints nothing.
    std::ostream& out() { return line_out_; }

    // Later subsystems add their commands ("drive", "walk") to the scripts played on an engine.
    static void add_command(Engine& engine, const std::string& name, ScenarioCommand cmd);
    // Target forms added by later subsystems: a prefix ("tagged:") and its resolver.
    static void add_target_form(Engine& engine, const std::string& prefix,
                                std::function<Object*(Scene&, const std::string& rest)> resolve);

private:
    void play_command(const std::vector<std::string>& words, const std::string& line);
    Object* resolve_base(const std::string& text);
    // The engine's command table.
    struct Commands;
    Commands& commands();

    GameHost& host_;
    std::ostream& out_;
    std::ostringstream line_out_;
    std::size_t log_cursor_ = 0, ads_cursor_ = 0;
    std::map<std::string, long> fingers_; // press/release TARGET: one finger per target
    double budget_ = -1;                  // seconds; -1: no budget
    long long budget_frames_ = -1;
};

// Plays the script FILE ("-": standard input) against the host. Returns 0, or 2 after writing
// the message to `err` when the script cannot be read or a line cannot be played.
int play_script_file(GameHost& host, const std::string& file, std::ostream& out, std::ostream& err);

// A number as scripts print it: at most three decimals, no trailing zeros ("1.5", "12").
std::string number_text(double v);

// Splits a line into words; "double quoted" words may hold spaces.
std::vector<std::string> split_words(const std::string& line);

} // namespace kerbside
