#include "app/core/game_host.hpp"

#include "app/core/recording.hpp"
#include "platform/physics/physics.hpp"
#include "platform/ui/controls.hpp"
#include "platform/ui/ui.hpp"
#include "shell/game_registry.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"
#include "traffic/traffic.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <ostream>

namespace kerbside {

namespace fs = std::filesystem;

std::string time_stamp(double seconds) {
    char buf[32];
    // The field is eight wide, so times up to 9999.999 line up; longer ones widen it.
    std::snprintf(buf, sizeof buf, "[%8.3f]", seconds);
    return buf;
}

AdsDisplay ads_display(const Options& o) {
    if (o.no_ads) return AdsDisplay::Hidden;
    if (o.ads) return AdsDisplay::Shown;
    const bool played_for_a_tester = o.headless || !o.script.empty() || !o.replay.empty() ||
                                     !o.autoplay.empty() || !o.record.empty();
    return played_for_a_tester ? AdsDisplay::Shown : AdsDisplay::AsSet;
}

bool attract_enabled(const Options& o) {
    // A script, a recording and the autopilot play as they were written: no demo cuts in.
    return o.script.empty() && o.replay.empty() && o.autoplay.empty() && o.record.empty();
}

GameHost::GameHost(const Options& options, std::ostream& out, std::unique_ptr<AudioDevice> audio,
                   std::unique_ptr<UrlOpener> opener)
    : options_(options), out_(out), audio_(std::move(audio)), opener_(std::move(opener)) {
    run_wide::DriveCameraValues::Forced = options_.camera == "chase"     ? 1
                                          : options_.camera == "cockpit" ? 2
                                          : options_.camera == "top"     ? 3
                                                                         : 0;
    std::string error;
    fs::path assets = find_assets(options_, error);
    if (!error.empty()) throw LoadError(error);

    fs::path data = options_.data_dir.empty() ? default_data_dir() : options_.data_dir;
    std::error_code ec;
    const bool fresh = !fs::exists(data / "progress.db", ec);
    auto sqlite = SqliteProgressStore::open(data / "progress.db");
    // Two games on one save would each write back values the other has changed.
    if (sqlite->in_use_elsewhere()) {
        throw LoadError("the save in " + data.string() +
                        " is in use by another copy of the game; close that one first");
    }
    sqlite_ = sqlite.get();
    store_ = std::move(sqlite);
    if (!options_.record.empty() || !options_.replay.empty()) {
        sqlite_->set_commit_observer(
            [this](SqliteProgressStore::CommitStage stage, const ProgressValues& rows) {
                if (stage != SqliteProgressStore::CommitStage::Committed) return;
                for (auto& [key, value] : rows)
                    written_[key] = value;
            });
    }
    if (!options_.record.empty()) {
        recorder_ = std::make_unique<Recorder>(options_.record, options_, fresh);
    }

    if (!audio_) audio_ = std::make_unique<NullAudioDevice>();
    channels_ = std::make_unique<ChannelVolumes>(*audio_);
    follow_volumes();
    // A headless run (tests, CI) never reaches outside the process, even with an opener given:
    // it only logs the request.
    if (options_.headless) opener_ = std::make_unique<LoggingOpener>(log_);
    if (!opener_) opener_ = std::make_unique<XdgOpener>();
    ads_display_ = ads_display(options_);
    ads_.set_display_enabled(ads_display_ == AdsDisplay::AsSet
                                 ? store_->get_int(keys::HouseAds) == 1
                                 : ads_display_ == AdsDisplay::Shown);

    std::string links_error;
    links_ = Links::load(assets.parent_path() / "config" / "links.json", assets, links_error);
    if (!links_error.empty()) log_.write(links_error);

    Services services{store_.get(), &ads_, channels_.get(), &log_, &links_, opener_.get()};
    engine_ = std::make_unique<Engine>(game_registry(), services, assets);
    engine_->random().seed(options_.seed);
    Traffic::forced = options_.traffic == "off"      ? 0
                      : options_.traffic == "light"  ? 1
                      : options_.traffic == "normal" ? 2
                                                     : -1;
    install_ui(*engine_);
    install_physics(*engine_);
    install_controls(*engine_);
    if (recorder_)
        set_ui_input_observer(*engine_, [this](const UiInputEvent& e) { recorder_->ui(e); });

    if (options_.log) {
        log_.set_sink([this](const std::string& line) {
            out_ << time_stamp(engine_->game_time()) << " log " << line << '\n';
        });
    }
    engine_->on_scene_entered = [this](const std::string& name, double t) {
        // First: a demo's store is swapped in or out before the new scene reads it.
        if (attract_) attract_->scene_entered(name);
        // A panel of the scene left behind may have been waiting for a key to bind.
        engine_->input().capturing_key = false;
        if (options_.log) out_ << time_stamp(t) << " scene " << name << '\n';
        if (recorder_) recorder_->scene_entered(*engine_, name);
        // A quiet moment: fold the write-ahead log back into the database.
        if (sqlite_) sqlite_->checkpoint();
    };
    if (attract_enabled(options_))
        attract_ = std::make_unique<AttractMode>(*engine_, *sqlite_, log_);
    report_notices();
}

GameHost::~GameHost() {
    if (recorder_) set_ui_input_observer(*engine_, nullptr);
    // The last chance to save what the disk refused; a failure here is still told.
    if (sqlite_) sqlite_->checkpoint();
    report_notices();
    // A run that ends inside a demo: the demo's scene goes while its copy is still the store it
    // writes to, then the copy.
    engine_.reset();
    attract_.reset();
}

void GameHost::record_direct(const std::string& line) {
    if (recorder_) recorder_->direct(line);
}

nlohmann::json GameHost::final_state() {
    return kerbside::final_state(*engine_, *store_, written_, steps_);
}

bool GameHost::finish_recording(std::string& why) {
    return !recorder_ || recorder_->finish(final_state(), why);
}

void GameHost::start() {
    engine_->start();
}

void GameHost::frame(double real_dt) {
    if (recorder_) recorder_->before_step(*engine_);
    ++steps_;
    if (attract_) attract_->before_step(real_dt);
    engine_->frame(real_dt);
    if (ads_display_ == AdsDisplay::AsSet) {
        // A choice on the settings panel shows at once.
        const bool on = store_->get_int(keys::HouseAds) == 1;
        if (on != ads_.display_enabled()) ads_.set_display_enabled(on);
    }
    ads_.update(real_dt);
    follow_volumes();
    channels_->update(real_dt);
    toasts_.update(real_dt);
    report_notices();
    if (after_frame_) after_frame_();
}

void GameHost::follow_volumes() {
    auto level = [this](std::string_view key) {
        return static_cast<float>(100 - std::clamp(store_->get_int(key), 0, 100)) / 100.0f;
    };
    channels_->set_channels(level(keys::MusicTurnedDown), level(keys::EffectsTurnedDown));
}

void GameHost::report_notices() {
    if (!sqlite_) return;
    for (auto& n : sqlite_->take_notices()) {
        log_.write(n);
        // The player should hear of a damaged or unsaved progress file even without --log.
        if (!options_.log) std::cerr << "kerbside: " << n << '\n';
        // On screen the files go by their names: the folder is in the terminal's line.
        std::string shown = n;
        const std::string folder = (sqlite_->file().parent_path() / "").string();
        // An empty folder would match everywhere and erase nothing, looping forever, hence the
        // test. With folder "/tmp/k/", "/tmp/k/progress.db" becomes "progress.db".
        for (auto at = shown.find(folder); !folder.empty() && at != std::string::npos;
             at = shown.find(folder, at))
            shown.erase(at, folder.size());
        toasts_.show(std::move(shown));
    }
}

} // namespace kerbside
