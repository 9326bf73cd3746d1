// The typewriter label: letter by letter each time it is shown, with a letter sound only while
// music is on.
#include "support/engine_fixture.hpp"

#include "menu/auto_type_text.hpp"

namespace kerbside {
namespace {

// Shows and hides a label in a small scene and compares its text and the logged sounds as time
// passes. build() loads the label inactive, so typing begins with show() and not with the load,
// and the Music setting is stored before that. Each test then advances the clock with run_for and
// reads the label.
class AutoTypeTextTest : public testing::EngineFixture {
protected:
    // Takes the sound field as raw scene text, so a test can swap in an empty clip name.
    void build(const std::string& sound = R"("sound": "click")") {
        load(R"({ "objects": [ { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
            { "name": "Text", "active": false, "ui": { "anchor": "center", "rect": [0, 0, 400, 50] },
              "label": { "text": "Héllo" }, "audio": { "clip": "click" },
              "behaviours": [ { "type": "AutoTypeText", "fields": { "letterPause": 0.5, )" +
             sound + R"( } } ] } ] } ] })");
        step();
    }
    Label& text() { return *obj("/UI/Text").get<Label>(); }
    int letter_sounds() {
        auto events = audio.take_events_since(cursor_);
        return static_cast<int>(
            std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("play click ", 0) == 0; }));
    }
    std::size_t cursor_ = 0;
};

TEST_F(AutoTypeTextTest, TypesOneLetterPerPauseWithASoundEach) {
    build();
    obj("/UI/Text").show();
    // The first letter comes with show() itself, so five letters need four pauses: 4 x 0.5 = 2
    // seconds.
    EXPECT_EQ(text().text, "H");
    run_for(0.5);
    EXPECT_EQ(text().text, "Hé") << "a letter is a whole character";
    run_for(1.5);
    EXPECT_EQ(text().text, "Héllo");
    run_for(2);
    EXPECT_EQ(text().text, "Héllo");
    EXPECT_EQ(letter_sounds(), 5);
}

TEST_F(AutoTypeTextTest, IsSilentWithMusicOffOrWithoutASound) {
    // A stored 1 means music off and 0 means on.
    store.set_int("Music", 1);
    build();
    obj("/UI/Text").show();
    run_for(3);
    EXPECT_EQ(text().text, "Héllo");
    EXPECT_EQ(letter_sounds(), 0);

    // Music is on again, leaving the empty clip name as the sole reason for silence.
    store.set_int("Music", 0);
    build(R"("sound": "")");
    obj("/UI/Text").show();
    run_for(3);
    EXPECT_EQ(text().text, "Héllo");
    EXPECT_EQ(letter_sounds(), 0);
}

TEST_F(AutoTypeTextTest, HidingEmptiesTheLabelAndShowingTypesItAgainFromTheStart) {
    build();
    obj("/UI/Text").show();
    run_for(1);
    // Hidden in mid-word, after three letters; typing must stop too, or letters would return
    // during the next two seconds.
    obj("/UI/Text").hide();
    EXPECT_EQ(text().text, "");
    run_for(2);
    EXPECT_EQ(text().text, "");
    obj("/UI/Text").show();
    EXPECT_EQ(text().text, "H");
    run_for(2);
    EXPECT_EQ(text().text, "Héllo");
}

} // namespace
} // namespace kerbside
