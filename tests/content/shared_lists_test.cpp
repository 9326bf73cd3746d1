// The profile pictures and the countries live once, in assets/lists.json, in the order of the
// stored indexes. Every scene that shows them agrees with that list: the menu's and the licence
// card's pictures, the profile panel's buttons, and the cars' country badges in the levels. And
// the unlock records of the levels sit on objects that start hidden, since they act when shown.
#include "platform/runtime/components.hpp"
#include "support/engine_fixture.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kerbside {
namespace {

struct Country {
    std::string name, flag;
};

struct Lists {
    std::vector<std::string> pictures;
    std::vector<Country> countries;
};

Lists read_lists() {
    std::ifstream in(testing::source_path("assets/lists.json"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc = nlohmann::json::parse(text, nullptr, true, true);
    Lists out;
    for (auto& p : doc.at("profile_pictures"))
        out.pictures.push_back(p.get<std::string>());
    for (auto& c : doc.at("countries"))
        out.countries.push_back({c.at("name").get<std::string>(), c.at("flag").get<std::string>()});
    return out;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The integer a button passes to `operation`, or -1.
int argument_to(const Button& b, const std::string& operation) {
    for (std::size_t i = 0; i < b.click_operations.size() && i < b.on_click.size(); ++i)
        if (b.click_operations[i] == operation) {
            const std::string& d = b.on_click[i].description;
            return std::stoi(d.substr(d.rfind(' ') + 1));
        }
    return -1;
}

Behaviour* behaviour_named(const Object& o, const std::string& type) {
    for (Behaviour* b : o.behaviours())
        if (b->type() && b->type()->name == type) return b;
    return nullptr;
}

// The objects carrying a behaviour of one of `types` that are shown as the scene is built.
std::vector<std::string> shown_at_load(Scene& scene, const std::vector<std::string>& types) {
    std::vector<std::string> out;
    for (Object* o : scene.objects_in_order())
        for (const std::string& t : types)
            if (behaviour_named(*o, t) && o->shown()) out.push_back(o->path());
    return out;
}

class SharedListsTest : public testing::EngineFixture {
protected:
    void SetUp() override {
        lists = read_lists();
        engine.start();
    }
    void load_built(const std::string& name) {
        engine.request_scene(name);
        engine.frame(0);
    }
    Lists lists;
};

TEST_F(SharedListsTest, TheListsAreWhole) {
    EXPECT_GE(lists.pictures.size(), 2u);
    EXPECT_GE(lists.countries.size(), 2u);
    for (auto& c : lists.countries)
        EXPECT_FALSE(c.name.empty() || c.flag.empty());
}

TEST_F(SharedListsTest, TheMenuScenesShowTheListsInTheirOrder) {
    for (const char* scene_name : {"Garage", "MAINMENU"}) {
        SCOPED_TRACE(scene_name);
        store.set_int("GetInfo", 1);
        load_built(scene_name);
        int picture_buttons = 0, country_buttons = 0;
        for (Object* o : scene().objects_in_order()) {
            Button* b = o->get<Button>();
            if (!b) continue;
            if (int i = argument_to(*b, "UserInfo.SelectProfile"); i >= 0) {
                ++picture_buttons;
                ASSERT_LT(static_cast<std::size_t>(i), lists.pictures.size()) << o->path();
                Object* pic = o->find_child("Picture");
                ASSERT_NE(pic, nullptr) << o->path();
                EXPECT_EQ(pic->get<Image>()->picture.name, lists.pictures[i]) << o->path();
            }
            if (int i = argument_to(*b, "UserInfo.SelectCountry"); i >= 0) {
                ++country_buttons;
                ASSERT_LT(static_cast<std::size_t>(i), lists.countries.size()) << o->path();
                Object* flag = o->find_child("Flag");
                Object* name = o->find_child("Name");
                ASSERT_TRUE(flag && name) << o->path();
                EXPECT_EQ(flag->get<Image>()->picture.name, lists.countries[i].flag) << o->path();
                EXPECT_EQ(name->get<Label>()->text, upper(lists.countries[i].name)) << o->path();
            }
        }
        EXPECT_EQ(picture_buttons, static_cast<int>(lists.pictures.size()));
        EXPECT_EQ(country_buttons, static_cast<int>(lists.countries.size()));
    }
}

// A country badge is an object per country index; each wears its country's flag.
TEST_F(SharedListsTest, TheCarsCountryBadgesFollowTheCountryList) {
    int badge_sets = 0;
    for (const std::string& scene_name : engine.scene_list()) {
        SCOPED_TRACE(scene_name);
        load_built(scene_name);
        for (Object* o : scene().objects_in_order()) {
            if (o->name() != "Badges" || o->children().empty() || !o->find_child("Badge0"))
                continue;
            ++badge_sets;
            ASSERT_EQ(o->children().size(), lists.countries.size()) << o->path();
            for (std::size_t i = 0; i < lists.countries.size(); ++i) {
                Object* badge = o->find_child("Badge" + std::to_string(i));
                ASSERT_NE(badge, nullptr) << o->path() << " badge " << i;
                const Mesh* mesh = badge->get<Mesh>();
                ASSERT_TRUE(mesh && mesh->material) << badge->path();
                EXPECT_EQ(mesh->material->picture.name, lists.countries[i].flag) << badge->path();
            }
        }
    }
    EXPECT_GT(badge_sets, 0) << "the level scenes place their cars with badges";
}

// The licence card of the lessons comes with its OK, which takes the player back to the menu.
TEST_F(SharedListsTest, TheLicenceCardHasItsOkButton) {
    load_built("GamePlay");
    Object* card = nullptr;
    for (Object* o : scene().objects_in_order())
        if (behaviour_named(*o, "Getlicense")) card = o;
    ASSERT_NE(card, nullptr);
    int oks = 0;
    for (Object* o : scene().objects_in_order())
        if (Button* b = o->get<Button>(); b && o->parent() == card->parent())
            for (const std::string& op : b->click_operations)
                oks += op == "GameController.LicenseOK";
    EXPECT_EQ(oks, 1);
}

TEST_F(SharedListsTest, LevelUnlockRecordsStartHidden) {
    const std::vector<std::string> records = {"LevelLock", "LevelLockM2"};
    // The check itself: a record shown as its scene is built is reported.
    load(R"({ "objects": [ { "name": "Shown", "behaviours": [ { "type": "LevelLock" } ] },
                           { "name": "Hidden", "active": false,
                             "behaviours": [ { "type": "LevelLockM2" } ] } ] })");
    EXPECT_EQ(shown_at_load(scene(), records), std::vector<std::string>{"/Shown"});

    for (const std::string& scene_name : engine.scene_list()) {
        SCOPED_TRACE(scene_name);
        engine.request_scene(scene_name);
        engine.frame(0);
        EXPECT_EQ(shown_at_load(scene(), records), std::vector<std::string>{});
    }
}

} // namespace
} // namespace kerbside
