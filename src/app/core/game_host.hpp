// The game put together: services, registry and engine, for the window and the headless runner.
#pragma once

#include "app/core/attract.hpp"
#include "app/core/channel_volumes.hpp"
#include "app/core/options.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/audio_device.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/links.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/toast.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <memory>

namespace kerbside {

class Recorder;

// Whether the ads are shown. --no-ads: never; --ads: always. A headless run, a script, a
// recording and the autopilot show them as the game does on a phone, so that they play as they
// were written; a player's own window shows them only when the settings turn the house ads on
// (keys::HouseAds), read every frame.
enum class AdsDisplay { Shown, Hidden, AsSet };
AdsDisplay ads_display(const Options& options);
// Whether the menu plays a demo by itself when left alone: in a player's window and a plain
// headless run, not where a script, a recording, a replay or the autopilot plays.
bool attract_enabled(const Options& options);

class GameHost {
public:
    // `audio`: the sound device (null: a silent one). `opener`: how links open (null: xdg-open).
    // A headless run only ever logs a link, whatever opener it is given.
    // Throws LoadError when the assets cannot be found or read.
    GameHost(const Options& options, std::ostream& out,
             std::unique_ptr<AudioDevice> audio = nullptr,
             std::unique_ptr<UrlOpener> opener = nullptr);
    ~GameHost();

    Engine& engine() { return *engine_; }
    // What the game's links are handed to.
    UrlOpener& opener() { return *opener_; }
    ProgressStore& store() { return *store_; }
    // The same store as its SQLite file (the crash harness watches its commits).
    SqliteProgressStore& saved_progress() { return *sqlite_; }
    BuiltInAds& ads() { return ads_; }
    DiagnosticLog& log() { return log_; }
    AudioDevice& audio() { return *audio_; }
    // Notices for the player's eyes (a damaged save); the window draws them.
    const Toasts& toasts() const { return toasts_; }
    const Options& options() const { return options_; }
    // The menu that plays itself; null when this run has it off.
    AttractMode* attract() { return attract_.get(); }
    // A player's key, click, touch or pad button, as the window saw it: true when a demo took
    // it to end itself (the game must not see it).
    bool player_input() { return attract_ && attract_->input(); }

    // Loads the first scene.
    void start();
    // One frame of real time; also advances the services that run on real time and reports new
    // notices (a damaged save, a failed write) to the log and on screen.
    void frame(double real_dt);
    // Called at the end of every frame (a window that draws what a script plays); empty: nothing.
    void set_after_frame(std::function<void()> fn) { after_frame_ = std::move(fn); }

    // With --record: a tester's direct step (a script's call, set or place) goes into the
    // recording; without, nothing happens.
    void record_direct(const std::string& line);
    // The state the run is in, as a recording's end line keeps it (with --record or --replay:
    // the saved keys include every key written during the run).
    nlohmann::json final_state();
    // Writes the recording's end line (with --record); call once the run is over. False, with
    // the message in `why`, when the recording could not be written whole (a full disk).
    bool finish_recording(std::string& why);

private:
    void report_notices();
    // The sliders' volumes, read from the store (every frame, so that a drag is heard at once).
    void follow_volumes();

    Options options_;
    std::ostream& out_;
    std::unique_ptr<ProgressStore> store_;
    SqliteProgressStore* sqlite_ = nullptr;
    BuiltInAds ads_;
    DiagnosticLog log_;
    Toasts toasts_;
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<ChannelVolumes> channels_; // the game plays through it into audio_
    std::unique_ptr<UrlOpener> opener_;
    Links links_;
    std::unique_ptr<Engine> engine_;
    std::function<void()> after_frame_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<AttractMode> attract_;
    AdsDisplay ads_display_ = AdsDisplay::Shown;
    ProgressValues written_; // every key written during the run, with --record or --replay
    long steps_ = 0;
};

// Game time as the runner prints it: "[   1.000]".
std::string time_stamp(double seconds);

} // namespace kerbside
