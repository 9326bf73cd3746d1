// Recording and replay of a headless run: every input, per fixed step, in a small JSON-lines
// file, so that a drive can be played again and end in exactly the same state.
//
//   {"kerbside_recording":2,"version":"0.1.0","seed":1,"fps":60,"fresh":true}
//   {"f":0,"scene":"Splash","level":0,"course":0,"car":1}   a scene began (level, car: for readers)
//   {"f":640,"drive":[0.5,0,-0.25,false]}  the shared driving controls from step 640 on:
//                                          throttle, brake, steer, handbrake
//   {"f":12,"walk":[0,-1]}                 the walking stick from step 12 on
//   {"f":12,"keys":["up","w"]}             the keys held from step 12 on
//   {"f":90,"down":[-1,640,360,1280,720]}  a finger down: finger, x, y, canvas width, height
//   {"f":90,"up":[-1,640,360,1280,720]}    and up (a tap is a down and an up)
//   {"f":91,"type":"Alex"}                 text typed into the focused field
//   {"f":92,"backspace":1}                 one character wiped out
//   {"f":93,"direct":"set store GetInfo 1"}  a tester's direct step (a script's call, set or
//                                          place; the autopilot's "load GamePlay")
//   {"end":{...},"lines":N,"check":"89abcdef"}  the state the run ended in; N lines before it;
//                                          check: FNV-1a of those lines and of this one up to
//                                          the check's digits, so damage anywhere is found
//
// "f" is the step the input reaches first: inputs between two steps are played before step f.
// Numbers are written so that reading them back gives the same float. A replay plays on a copy
// of the save (an empty one for a recording that began on a fresh installation), never on the
// player's own.
#pragma once

#include "app/core/options.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/file_io.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/ui.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kerbside {

class GameHost;

class Recorder {
public:
    // Throws LoadError when the file cannot be opened for writing.
    Recorder(const std::filesystem::path& file, const Options& options, bool fresh);

    // At the start of every step: the driving controls, stick and keys, when they changed.
    void before_step(Engine& engine);
    void ui(const UiInputEvent& e);
    void direct(const std::string& line);
    void scene_entered(Engine& engine, const std::string& name);
    // The end line; nothing is written after it. False, with the message in `why`, when any
    // write of the recording failed (a full disk) or the run was too long to be played back.
    bool finish(const nlohmann::json& state, std::string& why);

    long steps() const { return step_; }

private:
    void write(const nlohmann::json& line);

    OutputFile out_;
    std::filesystem::path file_;
    long most_steps_;
    long step_ = 0;
    long lines_ = 0;
    std::uint32_t check_ = 2166136261u;
    bool finished_ = false;
    nlohmann::json drive_, walk_, keys_;
};

// The state a run ended in, for comparing a replay with its recording: the steps and game
// time, the scene, every car's position and rotation, the coins, every saved key written
// during the run (`written`), the report's labels and a digest of every label of the scene.
nlohmann::json final_state(Engine& engine, ProgressStore& store, const ProgressValues& written,
                           long steps);

// FNV-1a over the text, as the end line's check.
std::uint32_t fnv1a(std::string_view text, std::uint32_t h = 2166136261u);

// A recording read and checked for playing: the options it plays with (its seed and steps a
// second), its lines by step, its step count and its end line.
// A folder of the replay's own, removed with it: the store a replay plays on.
class ScratchFolder {
public:
    ScratchFolder(); // path() is empty when no folder could be made
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A copy of the player's save in `to`: the progress file with its WAL and its last good copy,
// without the kept-aside files of earlier repairs. Nothing of `from` is written. True with no
// copy when `from` holds no save yet.
bool copy_save(const std::filesystem::path& from, const std::filesystem::path& to,
               std::string& why);

struct Replay {
    Options options; // its data folder is `scratch`
    std::vector<nlohmann::json> lines;
    std::map<long, std::vector<std::size_t>> by_step; // indexes into `lines`
    long steps = 0;
    nlohmann::json end;
    std::shared_ptr<ScratchFolder> scratch;
};
// Null, with the reason written to `err`, for a file that is no regular file or too large, a
// damaged one (any field of the wrong type or out of bounds, the step count past four hours of
// game time), one from another version, or when the copy of the save cannot be made.
std::optional<Replay> load_replay(const Options& options, std::ostream& err);
// Plays a loaded recording into a started host (headless, or a window drawing every frame) and
// compares the state it ends in: 0 the same, 1 different (what differs is printed), 2 when a
// step cannot be played.
int play_replay(GameHost& host, const Replay& replay, std::ostream& out, std::ostream& err);

// --replay FILE: plays the recording headless and compares the state it ends in with the
// recorded one. 0 when they match; 1 when they differ (the keys that differ are printed); 2 when
// load_replay refuses it.
int run_replay(const Options& options, std::ostream& out, std::ostream& err);

} // namespace kerbside
