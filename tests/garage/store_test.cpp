// The car store: starting bonus, what each car shows, buying at the price and refusing below it.
#include "garage_fixture.hpp"

#include <climits>
#include <stdexcept>

namespace kerbside {
namespace {

// Tests buying and selecting cars, mostly in a small garage scene given as text. A typical test
// seeds the saved values, opens the garage, sets the shared Store::CarNo, calls SelectCar() so
// that buttons and looks follow it, and then buys by a tap or a direct BuyMethod(). The "once"
// flag must be saved before the garage opens, or the starting bonus changes the balance. The last
// tests use a fixture of their own, with a store whose writes can fail, to show that grouped
// values are saved together or not at all.
class StoreTest : public testing::GarageFixture {};

TEST_F(StoreTest, AFreshInstallationGetsTheBonusOnceWithCarOneCurrent) {
    // Leaves another car current beforehand, to show that opening the garage sets car 1 and does
    // not merely find it there.
    Store::CarNo = 4;
    open_garage();
    EXPECT_EQ(dollars(), 15000);
    EXPECT_EQ(store.get_int("once"), 1);
    EXPECT_EQ(Store::CarNo, 1);
    EXPECT_TRUE(shown("/Owned/1"));
    for (const char* other :
         {"/Owned/2", "/Owned/3", "/Owned/4", "/Owned/5", "/UI/Buy", "/UI/Price"})
        EXPECT_FALSE(shown(other)) << other;
    // The label is read only after a frame has run, because it follows the saved balance frame by
    // frame.
    step();
    EXPECT_EQ(coins_text(), "15000");

    // Starting the garage again, as after a level or a restart of the game, grants nothing.
    load(testing::kGarageScene, "Garage");
    step();
    EXPECT_EQ(dollars(), 15000);
}

TEST_F(StoreTest, TheBonusIsNeverGrantedAgainWhateverTheBalance) {
    // With an empty, a negative and a tiny balance, the flag alone must decide; a rule such as "no
    // coins means a new player" would fail here.
    for (int balance : {0, -100, 3}) {
        SCOPED_TRACE(balance);
        store.set_int("once", 1);
        store.set_int("Dollars", balance);
        open_garage();
        step();
        EXPECT_EQ(dollars(), balance);
        EXPECT_EQ(coins_text(), std::to_string(balance));
    }
}

TEST_F(StoreTest, TheBalanceLabelFollowsChangesMadeElsewhereWithinAFrame) {
    open_garage();
    store.set_int("Dollars", -250);
    step();
    EXPECT_EQ(coins_text(), "-250");
}

// One car that can be bought. The key's number is one below the car's: car 3 is owned through
// "car2", costs 15000 and is labelled "15K$".
struct CarCase {
    int car;
    const char* key; // the saved key that owns it
    int price;
    const char* label;
};
// Car 1 is left out because it is always owned and has no price.
const CarCase kCars[] = {
    {2, "car1", 2000, "2K$"},
    {3, "car2", 15000, "15K$"},
    {4, "car3", 20000, "20K$"},
    {5, "car4", 25000, "25K$"},
};

TEST_F(StoreTest, ALockedCarShowsItsPriceTheBuyButtonAndItsLockedLook) {
    open_garage();
    for (const CarCase& c : kCars) {
        SCOPED_TRACE(c.car);
        // Shown on purpose before each round, so that finding it hidden proves SelectCar() hid it.
        obj("/UI/Select").show();
        Store::CarNo = c.car;
        shop().SelectCar();
        EXPECT_EQ(price_text(), c.label);
        EXPECT_TRUE(shown("/UI/Price"));
        EXPECT_TRUE(shown("/UI/Buy"));
        EXPECT_FALSE(shown("/UI/Select"));
        EXPECT_TRUE(shown("/Locked/" + std::to_string(c.car)));
        for (int look = 2; look <= 5; ++look)
            EXPECT_FALSE(shown("/Owned/" + std::to_string(look))) << look;
        EXPECT_TRUE(shown("/Owned/1")); // car 1 is always owned
    }
}

TEST_F(StoreTest, EveryCarWearsTheLookOfItsKeyFromTheStartAndWhereverTheCharacterIs) {
    // Cars 2 and 4 bought on an earlier visit; 3 and 5 still for sale.
    store.set_int("car1", 1);
    // This is the key of car 4, as the one above is that of car 2.
    store.set_int("car3", 1);
    open_garage();
    // Checks the looks of all five cars every time, since selecting one car must not disturb the
    // others.
    auto expect_looks = [&] {
        for (int car = 1; car <= 5; ++car) {
            bool owned = car == 1 || car == 2 || car == 4;
            std::string n = std::to_string(car);
            EXPECT_EQ(shown("/Owned/" + n), owned) << car;
            if (car > 1) {
                EXPECT_EQ(shown("/Locked/" + n), !owned) << car;
            }
        }
    };
    // Runs before any SelectCar(), so the looks must already be right from opening the garage.
    expect_looks();
    for (int car : {3, 2, 5, 1, 4}) {
        SCOPED_TRACE(car);
        Store::CarNo = car;
        shop().SelectCar();
        expect_looks();
    }
}

TEST_F(StoreTest, AnOwnedCarShowsItsOwnedLookAndTheSelectButton) {
    open_garage();
    for (const CarCase& c : kCars) {
        SCOPED_TRACE(c.car);
        // Written while the garage is open, so SelectCar() has to read the key afresh. Ownership
        // adds up from round to round.
        store.set_int(c.key, 1);
        // Both buttons are first put the wrong way round, so the checks below can pass only if
        // SelectCar() switches them.
        obj("/UI/Select").hide();
        obj("/UI/Buy").show();
        Store::CarNo = c.car;
        shop().SelectCar();
        std::string n = std::to_string(c.car);
        EXPECT_TRUE(shown("/Owned/" + n));
        EXPECT_FALSE(shown("/Locked/" + n));
        EXPECT_TRUE(shown("/UI/Select"));
        EXPECT_FALSE(shown("/UI/Buy"));
        EXPECT_FALSE(shown("/UI/Price"));
        EXPECT_EQ(price_text(), "");
    }
}

TEST_F(StoreTest, OnlyExactlyOneInTheKeyMeansOwned) {
    open_garage();
    // 2 and -1 would count as owned if the key were merely tested for being non-zero.
    for (int value : {2, -1, 0}) {
        store.set_int("car3", value);
        Store::CarNo = 4;
        shop().SelectCar();
        EXPECT_TRUE(shown("/UI/Buy")) << value;
    }
}

TEST_F(StoreTest, CarOneLeavesTheSelectButtonAlone) {
    open_garage();
    Store::CarNo = 3;
    shop().SelectCar(); // car 3 locked: select hidden, its locked look shown
    // Tries the button both hidden and shown: car 1 must keep either state, whereas the other cars
    // set it themselves.
    for (bool select_shown : {false, true}) {
        obj("/UI/Select").set_active(select_shown);
        Store::CarNo = 1;
        shop().SelectCar();
        EXPECT_EQ(shown("/UI/Select"), select_shown);
        EXPECT_TRUE(shown("/Locked/3"));
        EXPECT_TRUE(shown("/Owned/1"));
        EXPECT_FALSE(shown("/UI/Price"));
        EXPECT_EQ(price_text(), "");
    }
}

TEST_F(StoreTest, BuyingAtExactlyThePriceLeavesNothingAndOwnsTheCar) {
    for (const CarCase& c : kCars) {
        SCOPED_TRACE(c.car);
        // Assigning an empty store clears the purchases of the last round while the object itself
        // stays the same one. The flag and the balance must then be set before the garage opens.
        store = MemoryProgressStore();
        store.set_int("once", 1);
        store.set_int("Dollars", c.price);
        open_garage();
        Store::CarNo = c.car;
        shop().SelectCar();
        tap("/UI/Buy");
        // The saved balance drops at once; only the label takes time to follow.
        EXPECT_EQ(dollars(), 0);
        run_for(0.85); // the balance's count down is over
        EXPECT_EQ(coins_text(), "0");
        EXPECT_EQ(store.get_int(c.key), 1);
        for (const CarCase& other : kCars) {
            if (other.car == c.car) continue;
            EXPECT_EQ(store.get_int(other.key), 0) << other.key;
        }
        EXPECT_FALSE(shown("/UI/Buy"));
        EXPECT_TRUE(shown("/UI/Select"));
        EXPECT_FALSE(shown("/UI/Price"));
        EXPECT_EQ(price_text(), "");
        EXPECT_FALSE(shown("/UI/NotEnough"));
        // The bought car drops its locked look at once, and keeps its owned look.
        std::string n = std::to_string(c.car);
        EXPECT_TRUE(shown("/Owned/" + n));
        EXPECT_FALSE(shown("/Locked/" + n));
        // Selects the car again so that the looks are worked out from the saved key, which must
        // agree with what the purchase showed.
        shop().SelectCar();
        EXPECT_TRUE(shown("/Owned/" + n));
        EXPECT_FALSE(shown("/Locked/" + n));
    }
}

TEST_F(StoreTest, AnOwnedCarIsNeverChargedForAgain) {
    for (const CarCase& c : kCars) {
        SCOPED_TRACE(c.car);
        store = MemoryProgressStore();
        store.set_int("once", 1);
        // Three prices let a second charge go unrefused and so show up: for car 2, 6000 falls to
        // 4000, and another charge would leave 2000.
        store.set_int("Dollars", 3 * c.price);
        open_garage();
        Store::CarNo = c.car;
        shop().SelectCar();
        tap("/UI/Buy");
        EXPECT_EQ(dollars(), 2 * c.price);
        // The buy button is hidden now, but a direct call must not take the price again.
        shop().BuyMethod();
        EXPECT_EQ(dollars(), 2 * c.price);
        EXPECT_EQ(store.get_int(c.key), 1);
    }
}

TEST_F(StoreTest, APurchaseRingsTheCoinsCountsTheBalanceDownAndShowsTheBannerForAMoment) {
    store.set_int("once", 1);
    store.set_int("Dollars", 17000);
    open_garage();
    Store::CarNo = 3;
    shop().SelectCar();
    // Marks the end of the sounds recorded so far, so that only those caused by the tap are
    // counted.
    std::size_t cursor = audio.events().size();
    tap("/UI/Buy");
    EXPECT_EQ(dollars(), 2000);
    auto sounds = audio.take_events_since(cursor);
    ASSERT_EQ(sounds.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the event's text is left open.
    EXPECT_EQ(sounds[0].rfind("play coin", 0), 0u) << sounds[0];
    EXPECT_TRUE(shown("/UI/Unlocked"));

    // The label starts from the old balance and falls, never below what is left, over 0.8 s.
    EXPECT_EQ(coins_text(), "17000");
    int last = 17000;
    bool between = false;
    // The frame the label first reads the new balance, over 0.9 s of frames.
    int landed = 0;
    // 54 frames are 0.9 s, a little more than the 48 frames that the count of 0.8 s takes.
    for (int frame = 1; frame <= 54; ++frame) {
        step();
        int now = std::stoi(coins_text());
        EXPECT_LE(now, last);
        EXPECT_GE(now, 2000);
        // Without this a label that jumped straight from 17000 to 2000 would satisfy both limits
        // above.
        between = between || (now > 2000 && now < 17000);
        // Keeps only the first frame that reads 2000, since the label stays there for the rest of
        // the loop.
        if (now == 2000 && landed == 0) landed = frame;
        last = now;
    }
    EXPECT_TRUE(between);
    EXPECT_NEAR(landed, 48, 1) << "0.8 s of frames at 60 a second";
    EXPECT_EQ(coins_text(), "2000");
    // The banner shows for 1.5 s.
    run_for(0.55);
    EXPECT_TRUE(shown("/UI/Unlocked")) << "at 1.45 s";
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/Unlocked")) << "at 1.55 s";

    // A second purchase rings again and brings the banner back for its full time.
    store.set_int("Dollars", 2500);
    Store::CarNo = 2;
    shop().SelectCar();
    tap("/UI/Buy");
    auto again = audio.take_events_since(cursor);
    ASSERT_FALSE(again.empty());
    // Looks only at the last event, so earlier ones in the list do not matter.
    EXPECT_EQ(again.back().rfind("play coin", 0), 0u) << again.back();
    run_for(1.3);
    EXPECT_TRUE(shown("/UI/Unlocked"));
    run_for(0.3);
    EXPECT_FALSE(shown("/UI/Unlocked")) << "1.5 s after the second purchase";
}

TEST_F(StoreTest, CoinsChangedElsewhereDuringTheCountShowAtOnce) {
    store.set_int("once", 1);
    store.set_int("Dollars", 30000);
    open_garage();
    Store::CarNo = 5;
    shop().SelectCar();
    tap("/UI/Buy");
    // Three frames are far short of the 48 the count takes, so the label is still falling when the
    // coins arrive.
    step(3);
    store.add_int("Dollars", 100);
    step();
    // 30000 - 25000 + 100. One frame must be enough, so the change ends the count and does not
    // wait for it.
    EXPECT_EQ(coins_text(), "5100");
}

TEST_F(StoreTest, ARefusedPurchaseRingsNothingAndShowsNoBanner) {
    store.set_int("once", 1);
    store.set_int("Dollars", 100);
    open_garage();
    Store::CarNo = 2;
    shop().SelectCar();
    // Taken after the garage is open and the car selected, so sounds from those steps cannot count
    // against the refusal.
    std::size_t cursor = audio.events().size();
    tap("/UI/Buy");
    step();
    EXPECT_TRUE(audio.take_events_since(cursor).empty());
    EXPECT_FALSE(shown("/UI/Unlocked"));
    EXPECT_EQ(coins_text(), "100");
}

TEST_F(StoreTest, OneCoinShortShowsTheMessageAndChangesNothing) {
    for (const CarCase& c : kCars) {
        SCOPED_TRACE(c.car);
        store = MemoryProgressStore();
        store.set_int("once", 1);
        // For car 2 this is 1999, the highest balance that must still be refused.
        store.set_int("Dollars", c.price - 1);
        open_garage();
        Store::CarNo = c.car;
        shop().SelectCar();
        tap("/UI/Buy");
        EXPECT_TRUE(shown("/UI/NotEnough"));
        EXPECT_EQ(dollars(), c.price - 1);
        EXPECT_EQ(store.get_int(c.key), 0);
        EXPECT_TRUE(shown("/UI/Buy"));
        EXPECT_EQ(price_text(), c.label);
        tap("/UI/NotEnough/OK");
        EXPECT_FALSE(shown("/UI/NotEnough"));
    }
}

TEST_F(StoreTest, ANegativeBalanceIsRefused) {
    store.set_int("once", 1);
    store.set_int("Dollars", -100);
    open_garage();
    Store::CarNo = 2;
    // Calls the purchase directly, without SelectCar(). A comparison with unsigned numbers would
    // take -100 for a huge balance and let it through.
    shop().BuyMethod();
    EXPECT_TRUE(shown("/UI/NotEnough"));
    EXPECT_EQ(dollars(), -100);
}

TEST_F(StoreTest, CarNumbersOutsideTheStoreBuyNothingAndShowNoMessage) {
    open_garage();
    // Car 1 has no price, 0 and 6 lie just outside the range, and the extreme values catch
    // arithmetic on the number: INT_MIN - 1 would overflow.
    for (int car : {1, 0, 6, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(car);
        obj("/UI/Buy").show();
        obj("/UI/Select").hide();
        Store::CarNo = car;
        shop().BuyMethod();
        EXPECT_EQ(dollars(), 15000);
        EXPECT_FALSE(shown("/UI/NotEnough"));
        EXPECT_TRUE(shown("/UI/Buy"));
        // "car0" and "car5" belong to no car, but a purchase that did not check the number could
        // write them.
        for (const char* key : {"car1", "car2", "car3", "car4", "car5", "car0"})
            EXPECT_EQ(store.get_int(key), 0) << key;
        // Car 1 can be selected properly, so the checks for numbers outside the store do not apply
        // to it.
        if (car == 1) continue;
        // Selecting such a car only puts the looks right and hides the buy button.
        shop().SelectCar();
        EXPECT_TRUE(shown("/Owned/1"));
        for (int look = 2; look <= 5; ++look) {
            EXPECT_FALSE(shown("/Owned/" + std::to_string(look)));
            EXPECT_TRUE(shown("/Locked/" + std::to_string(look)));
        }
        EXPECT_FALSE(shown("/UI/Buy"));
        EXPECT_FALSE(shown("/UI/Select"));
    }
}

TEST_F(StoreTest, ShortArraysAreRefusedWhenTheSceneLoads) {
    std::string scene = testing::kGarageScene;
    std::string full = R"("LockCube": ["/Locked/2", "/Locked/3", "/Locked/4", "/Locked/5"])";
    // The text must match the scene exactly. If it is not found, replace() throws
    // std::out_of_range and the test fails here, outside the try block.
    scene.replace(scene.find(full), full.size(),
                  R"("LockCube": ["/Locked/2", "/Locked/3", "/Locked/4"])");
    try {
        load(scene, "Garage");
        FAIL() << "a store with three locked looks loaded";
    } catch (const LoadError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("/Store"), std::string::npos) << what;
        EXPECT_NE(what.find("LockCube"), std::string::npos) << what;
        // Four looks are needed, one for each of cars 2 to 5. The message must also name the
        // object and the field, so that the scene's author can find the mistake.
        EXPECT_NE(what.find("at least 4"), std::string::npos) << what;
    }
}

TEST_F(StoreTest, AStoreBuiltWithoutLooksNeverReachesPastItsArrays) {
    load(R"({ "objects": [] })", "Garage");
    Object& o = scene().create("Bare");
    // Added in code, so the check made when a scene is loaded does not apply and the arrays stay
    // empty.
    Store& bare = o.add<Store>();
    step();
    EXPECT_EQ(Store::CarNo, 1);
    for (int car = 1; car <= 5; ++car) {
        Store::CarNo = car;
        bare.SelectCar();
        // Refilled each round so that every car can be afforded and the path of a successful
        // purchase runs too.
        store.set_int("Dollars", 100000);
        bare.BuyMethod();
        bare.SelectCar();
        bare.ok();
    }
    // The last car was really bought, so missing looks do not stop a sale.
    EXPECT_EQ(store.get_int("car4"), 1);
}

TEST_F(StoreTest, HomeAsksForTheMainMenuScene) {
    open_garage();
    shop().Home();
    ASSERT_TRUE(engine.pending_scene().has_value());
    EXPECT_EQ(*engine.pending_scene(), "MAINMENU");
}

TEST_F(StoreTest, TheInstanceIsSetOnWakeAndReadsEmptyOnceTheSceneIsGone) {
    load(testing::kGarageScene, "Garage");
    EXPECT_EQ(Store::instance.get(), &shop()); // before the first frame: no start has run yet
    load(
        R"({ "objects": [ { "name": "Character", "behaviours": [ { "type": "GaragePlayer", "fields": {
      "PlayBtn": "/Character", "LoadingPnl": "/Character", "lockbutton": "/Character",
      "effect": ["/Character", "/Character", "/Character", "/Character", "/Character"] } } ] } ] })",
        "Elsewhere");
    EXPECT_FALSE(Store::instance);
    // The character still changes the run-wide car number, with no store left to call.
    Object& zone = scene().create("3");
    // Builds a stop zone by hand: the tag makes it one and its name carries the car number. The
    // trigger methods are called directly, so no physics is involved.
    zone.set_tag("StopGarage");
    auto& walker = behaviour<GaragePlayer>("/Character");
    walker.on_trigger_enter(zone);
    EXPECT_EQ(Store::CarNo, 3);
    walker.on_trigger_exit(zone);
    EXPECT_EQ(Store::CarNo, 1);
}

// A store that saves like a database: writes inside a group land together when the group ends,
// or not at all when it is cancelled by an exception; a write outside a group lands at once. It
// can be told to fail on one key, as a full disk or a kill half-way would.
class AtomicTestStore final : public ProgressStore {
public:
    std::string fail_on;
    MemoryProgressStore saved;

    std::int32_t get_int(std::string_view key) const override {
        // Inside a group reads come from the pending copy, so code that writes a value and reads
        // it back sees its own change before it is saved.
        return in_group() ? pending_.get_int(key) : saved.get_int(key);
    }
    void set_int(std::string_view key, std::int32_t value) override {
        // Thrown before anything is written. Only whole numbers can be made to fail; texts are
        // always stored.
        if (key == fail_on) throw std::runtime_error("cannot write " + std::string(key));
        (in_group() ? pending_ : saved).set_int(key, value);
    }
    std::string get_text(std::string_view key) const override {
        return in_group() ? pending_.get_text(key) : saved.get_text(key);
    }
    void set_text(std::string_view key, std::string_view value) override {
        (in_group() ? pending_ : saved).set_text(key, value);
    }
    bool holds_text(std::string_view key) const override {
        return in_group() ? pending_.holds_text(key) : saved.holds_text(key);
    }

protected:
    // Copies everything saved, so that reads of keys the group has not touched still find their
    // values.
    void begin_group() override { pending_ = saved; }
    void end_group() override { saved = pending_; }
    // Nothing has to be undone: the saved values were not touched, and the next group overwrites
    // the pending copy.
    void cancel_group() override {}

private:
    MemoryProgressStore pending_;
};

// Builds an engine of its own around AtomicTestStore, so that a test can see which values were
// really saved after a write has failed.
class StoreSavingTest : public ::testing::Test {
protected:
    StoreSavingTest() : engine(game_registry(), services(), testing::source_path("assets")) {
        game_registry().reset_run_wide();
        testing::add_test_paints(engine);
        install_ui(engine);
        install_physics(engine);
        install_controls(engine);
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
    // Opens the small garage at car `car`; returns its store behaviour.
    Store& garage_at(int car) {
        engine.load_scene_text("Garage", testing::kGarageScene);
        engine.frame(1.0 / 60);
        Store& shop = *engine.scene()->find("/Store")->get<Store>();
        // Opening the garage sets car 1, so the wanted car is chosen only after the first frame
        // has run.
        Store::CarNo = car;
        shop.SelectCar();
        return shop;
    }

    AtomicTestStore store;
    BuiltInAds ads{0.0};
    RecordingAudioDevice audio;
    DiagnosticLog log;
    Links links;
    RecordingOpener opener;
    // Must stay the last member: its constructor gets the addresses of the members above, which
    // therefore have to exist before it and outlive it.
    Engine engine;
};

TEST_F(StoreSavingTest, APurchaseSavesTheCoinsAndTheCarTogetherOrNeither) {
    store.saved.set_int("once", 1);
    // Exactly the price of car 4, so the balance would fall to 0 if the coins were saved without
    // the car.
    store.saved.set_int("Dollars", 20000);
    Store& shop = garage_at(4);
    store.fail_on = "car3"; // the car cannot be written after the coins were
    EXPECT_THROW(shop.BuyMethod(), std::runtime_error);
    EXPECT_EQ(store.saved.get_int("Dollars"), 20000);
    EXPECT_EQ(store.saved.get_int("car3"), 0);

    store.fail_on.clear();
    // Tries again with the same store behaviour, so the failed attempt must not have left it
    // unable to sell.
    shop.BuyMethod();
    EXPECT_EQ(store.saved.get_int("Dollars"), 0);
    EXPECT_EQ(store.saved.get_int("car3"), 1);
}

TEST_F(StoreSavingTest, TheStartingBonusIsSavedWithItsFlagOrNotAtAll) {
    // Set before the garage opens, because the bonus is granted during opening; garage_at() itself
    // therefore throws.
    store.fail_on = "once";
    EXPECT_THROW(garage_at(1), std::runtime_error);
    // Neither value may remain alone. Coins without the flag would bring the bonus a second time,
    // and the flag without coins would lose it for good.
    EXPECT_EQ(store.saved.get_int("Dollars"), 0);
    EXPECT_EQ(store.saved.get_int("once"), 0);

    store.fail_on.clear();
    garage_at(1);
    EXPECT_EQ(store.saved.get_int("Dollars"), 15000);
    EXPECT_EQ(store.saved.get_int("once"), 1);
}

} // namespace
} // namespace kerbside
