// What one game action writes reaches the saved progress in one group: a checkpoint's coins and
// tally, the report's keys, and the report together with the unlock of the next level.
#include "lesson_fixture.hpp"

#include <set>

namespace kerbside {
namespace {

// Remembers which keys were written in which group; a write outside any group is its own.
class GroupRecordingStore final : public ProgressStore {
public:
    std::int32_t get_int(std::string_view key) const override { return inner.get_int(key); }
    void set_int(std::string_view key, std::int32_t value) override {
        note(key);
        inner.set_int(key, value);
    }
    std::string get_text(std::string_view key) const override { return inner.get_text(key); }
    void set_text(std::string_view key, std::string_view value) override {
        note(key);
        inner.set_text(key, value);
    }
    bool holds_text(std::string_view key) const override { return inner.holds_text(key); }

    std::vector<std::set<std::string>> groups; // one entry per group or lone write
    MemoryProgressStore inner;

protected:
    // The entry is added at once, so a group that writes nothing still leaves an empty set behind.
    // The flag has no depth: begin and end must come in pairs that are not nested.
    void begin_group() override {
        grouping_ = true;
        groups.emplace_back();
    }
    void end_group() override { grouping_ = false; }

private:
    // Inside a group, back() is the entry begin_group() added, so groups may only be cleared
    // between groups. A key written twice in one group appears once.
    void note(std::string_view key) {
        if (!grouping_) groups.emplace_back();
        groups.back().insert(std::string(key));
    }
    bool grouping_ = false;
};

class SavedTogetherTest : public ::testing::Test {
protected:
    SavedTogetherTest()
        : ads(0), engine(game_registry(), services(), testing::source_path("assets")) {
        // State that lasts the whole run would otherwise leak from one test into the next, so it
        // is reset before the scene loads.
        game_registry().reset_run_wide();
        install_ui(engine);
        install_physics(engine);
        install_controls(engine);
        run_wide::StoreValues::CarNo = 1;
        engine.load_scene_text("GamePlay", testing::lesson_scene());
        run_for(10.6);
        judge().scene().find("/GameController")->get<GameController>()->enginestart();
        run_for(0.1);
        // Writes made while loading and starting are dropped, so that the tests see only what
        // their own actions save.
        store.groups.clear();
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
    void run_for(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product just under a whole number loses
        // none: 10.6 s gives 636 frames.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i)
            engine.frame(1.0 / 60);
    }
    PlayerScript& judge() { return *engine.scene()->find("/Car1")->get<PlayerScript>(); }
    void enter(const std::string& zone) {
        // This calls the judge directly, without physics or a frame. The zone must exist, as the
        // result of find() is not checked.
        judge().on_trigger_enter(*engine.scene()->find("/Zones/" + zone));
    }
    // The groups that wrote any of these keys.
    std::vector<std::set<std::string>> groups_with(std::set<std::string> keys) {
        std::vector<std::set<std::string>> out;
        for (auto& g : store.groups)
            for (auto& k : keys)
                if (g.count(k)) {
                    // The whole group is returned, so a test also sees the keys saved alongside.
                    // The break keeps a group that matches several keys from being listed twice.
                    out.push_back(g);
                    break;
                }
        return out;
    }

    GroupRecordingStore store;
    BuiltInAds ads;
    RecordingAudioDevice audio;
    DiagnosticLog log;
    Links links;
    RecordingOpener opener;
    // The engine is declared last because it is built from pointers to the members above, which
    // must exist before it and outlive it.
    Engine engine;
};

using Keys = std::set<std::string>;

TEST_F(SavedTogetherTest, ACheckpointsCoinsAndTallyAreSavedTogether) {
    enter("CP box");
    EXPECT_EQ(groups_with({"checkpoint"}), std::vector<Keys>{Keys({"Dollars", "checkpoint"})});
}

TEST_F(SavedTogetherTest, TheReportIsSavedWithTheUnlockOfTheNextLevel) {
    enter("green");
    enter("park");
    run_for(4.1);
    judge().parking_button();
    run_for(3.6);
    // The button completes the lesson after about 3.5 s and the panel follows about 2 s later.
    // Clearing between the two leaves only the report's writes, and the comparison below then
    // fails on even one extra write.
    store.groups.clear();
    run_for(2.1);
    ASSERT_TRUE(engine.scene()->find("/UI/CompletePanel")->shown());
    EXPECT_EQ(store.groups, std::vector<Keys>{Keys({"levels", "Reward", "fine", "checkpoint"})});
    EXPECT_EQ(store.get_int("levels"), 1);
    EXPECT_EQ(store.get_int("fine"), 100);
}

} // namespace
} // namespace kerbside
