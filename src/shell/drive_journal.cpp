#include "shell/drive_journal.hpp"

#include "platform/runtime/object.hpp"

namespace kerbside {

namespace {

// A drive is minutes long; this many samples is far past any of them (about 2 hours) and keeps a
// car left running from growing the journal without end.
constexpr std::size_t kMaxSamples = 30'000;
constexpr std::size_t kMaxEvents = 2'000;
// Frame times add up with rounding: a sample due at 0.25 s is taken in the frame that ends then.
constexpr double kSlack = 1e-9;

} // namespace

void DriveJournal::follow(Object& car) {
    car_ = car.handle();
    started_ = scene_.time();
    next_sample_ = started_;
    path_.clear();
    events_.clear();
    path_.push_back(car.world_position());
    next_sample_ += sample_every;
}

void DriveJournal::note(int coins, bool heart_lost, std::string why) {
    if (events_.size() >= kMaxEvents) return;
    Object* car = car_.get();
    Vec3 at = car ? car->world_position() : (path_.empty() ? Vec3{} : path_.back());
    events_.push_back({elapsed(), at, coins, heart_lost, std::move(why)});
}

void DriveJournal::frame_update(double /*dt*/) {
    Object* car = car_.get();
    if (!car || scene_.time() + kSlack < next_sample_ || path_.size() >= kMaxSamples) return;
    path_.push_back(car->world_position());
    // Kept on the grid of sample times, so a long frame does not shift every later sample.
    while (next_sample_ <= scene_.time() + kSlack)
        next_sample_ += sample_every;
}

DriveJournal& start_journal(Scene& scene, Object& car) {
    DriveJournal* journal = scene.system<DriveJournal>();
    if (!journal) journal = &scene.add_system<DriveJournal>(scene);
    journal->follow(car);
    return *journal;
}

DriveJournal* journal_of(Scene& scene) {
    return scene.system<DriveJournal>();
}

} // namespace kerbside
