// A small garage: the store's buttons and labels, its coin sound and banner, five owned looks,
// four locked looks, five highlights, the zones of every tag and a walking character, so that
// trigger events can be handed to the character directly.
#pragma once

#include "garage/garage_player.hpp"
#include "garage/store.hpp"
#include "garage/texture1.hpp"
#include "platform/runtime/components.hpp"
#include "support/engine_fixture.hpp"

#include <string>

namespace kerbside::testing {

// Builds a small garage from inline JSON and gives tests short calls to drive it without walking
// or physics. The fixture registers the paints, open_garage loads the scene and runs a frame, and
// enter or leave then hands a zone object straight to the character's trigger handlers. What
// follows is read back through shown, the label texts and the saved values. Zones carry tags and
// names that differ by case or number, so tests can tell a match from a near miss. The locked
// looks begin at car 2, so the first entry of LockCube belongs to car 2 while the first of
// UnlockCube belongs to car 1.
inline const char* kGarageScene = R"({
  "materials": { "Body": { "color": "#c02020" } },
  "objects": [
    { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
      { "name": "Coins", "ui": { "anchor": "top-left", "rect": [20, 20, 200, 50] },
        "label": { "text": "" } },
      { "name": "Select", "ui": { "anchor": "bottom-right", "rect": [-20, -20, 200, 80] } },
      { "name": "Price", "ui": { "anchor": "bottom", "rect": [0, -20, 200, 80] }, "children": [
        { "name": "Label", "label": { "text": "" } } ] },
      { "name": "Buy", "ui": { "anchor": "bottom-right", "rect": [-20, -120, 200, 80] },
        "button": { "target": "/Store", "call": "BuyMethod" } },
      { "name": "NotEnough", "active": false, "ui": { "anchor": "center", "rect": [0, 0, 500, 300] },
        "panel": { "color": "#202020" }, "children": [
        { "name": "OK", "ui": { "anchor": "bottom", "rect": [0, -20, 160, 70] },
          "button": { "target": "/Store", "call": "ok" } } ] },
      { "name": "Unlocked", "active": false },
      { "name": "Lock", "active": false },
      { "name": "Play", "active": false },
      { "name": "Loading", "active": false },
      { "name": "Paint", "ui": { "anchor": "left", "rect": [20, 0, 100, 100] },
        "button": { "target": "/Car", "call": "ChangeTexture", "arg": 1 } }
    ] },
    { "name": "Sound", "children": [
      { "name": "Coin", "active": false, "audio": { "clip": "coin", "play_on_show": true } } ] },
    { "name": "Owned", "children": [
      { "name": "1" }, { "name": "2" }, { "name": "3" }, { "name": "4" }, { "name": "5" } ] },
    { "name": "Locked", "children": [
      { "name": "2" }, { "name": "3" }, { "name": "4" }, { "name": "5" } ] },
    { "name": "Effects", "children": [
      { "name": "1", "active": false }, { "name": "2", "active": false },
      { "name": "3", "active": false }, { "name": "4", "active": false },
      { "name": "5", "active": false } ] },
    { "name": "StopZones", "children": [
      { "name": "1", "tag": "StopGarage" }, { "name": "2", "tag": "StopGarage" },
      { "name": "3", "tag": "StopGarage" }, { "name": "4", "tag": "StopGarage" },
      { "name": "5", "tag": "StopGarage" }, { "name": "7", "tag": "StopGarage" } ] },
    { "name": "EffectZones", "children": [
      { "name": "effect1", "tag": "Open_effect" }, { "name": "effect2", "tag": "Open_effect" },
      { "name": "effect3", "tag": "Open_effect" }, { "name": "effect4", "tag": "Open_effect" },
      { "name": "effect5", "tag": "Open_effect" }, { "name": "effect6", "tag": "Open_effect" },
      { "name": "Effect1", "tag": "Open_effect" } ] },
    { "name": "OtherZones", "children": [
      { "name": "lock", "tag": "lockcar" }, { "name": "LockCar", "tag": "LockCar" },
      { "name": "4", "tag": "stopgarage" }, { "name": "effect3", "tag": "Untagged" } ] },
    { "name": "Store", "behaviours": [ { "type": "Store", "fields": {
      "SelectBtn": "/UI/Select", "coinstext": "/UI/Price", "purchase": "/UI/Buy",
      "notEnoughMsg": "/UI/NotEnough", "CoinsCars": "/UI/Price/Label", "TotalCoins": "/UI/Coins",
      "UnlockCube": ["/Owned/1", "/Owned/2", "/Owned/3", "/Owned/4", "/Owned/5"],
      "LockCube": ["/Locked/2", "/Locked/3", "/Locked/4", "/Locked/5"],
      "CoinSound": "/Sound/Coin", "UnlockedMsg": "/UI/Unlocked" } } ] },
    { "name": "Character", "behaviours": [ { "type": "GaragePlayer", "fields": {
      "PlayBtn": "/UI/Play", "LoadingPnl": "/UI/Loading", "lockbutton": "/UI/Lock",
      "effect": ["/Effects/1", "/Effects/2", "/Effects/3", "/Effects/4", "/Effects/5"] } } ] },
    { "name": "Car", "mesh": { "model": "car", "material": "Body" },
      "behaviours": [ { "type": "Texture1", "fields": {
        "Cartextures": ["PaintRed", "PaintBlueStripe", "PaintFlame"], "CarMaterial": "Body" } } ] }
  ] })";

// The three paints the small garage's car can wear.
inline void add_test_paints(Engine& engine) {
    // These recipe names have to match the strings in the car's Cartextures list, because the
    // scene refers to its paints by name.
    engine.pictures().add_recipe("PaintRed", {{"paint", "#c02020"}});
    engine.pictures().add_recipe("PaintBlueStripe", {{"paint", "#2040c0"}, {"pattern", "stripe"}});
    engine.pictures().add_recipe("PaintFlame", {{"paint", "#202020"}, {"pattern", "flame"}});
}

// Loading is left to the derived class or the test, through open_garage or load, so saved values
// or an altered scene text can be put in place first.
class GarageFixture : public EngineFixture {
protected:
    // Runs before a derived constructor's body, so the paints are registered by the time
    // open_garage loads the scene that names them.
    GarageFixture() { add_test_paints(engine); }

    // Loads the garage and runs its first frame, so the store has started.
    void open_garage() {
        load(kGarageScene, "Garage");
        step();
    }

    // Both accessors look the behaviour up by path on each call instead of keeping a reference, so
    // a test that loads a second scene gets that scene's objects.
    Store& shop() { return behaviour<Store>("/Store"); }
    GaragePlayer& walker() { return behaviour<GaragePlayer>("/Character"); }
    // No zone has a position and the character does not move, so zones can be entered in whatever
    // order a test needs, overlapping ones included. No frame runs here either: a check right
    // after the call sees what the handler did by itself.
    void enter(const std::string& zone) { walker().on_trigger_enter(obj(zone)); }
    // The zone need not have been entered before, which lets a test leave one zone while the
    // highlight of another is lit.
    void leave(const std::string& zone) { walker().on_trigger_exit(obj(zone)); }

    bool shown(const std::string& path) { return obj(path).shown(); }
    // Reads the text whether or not the price is on screen, so a test can tell a cleared label
    // from a hidden one.
    std::string price_text() { return obj("/UI/Price/Label").get<Label>()->text; }
    std::string coins_text() { return obj("/UI/Coins").get<Label>()->text; }
    // Reads the saved balance, not the label. Here store is the engine fixture's saved values,
    // while shop() is the Store behaviour in the scene.
    int dollars() const { return store.get_int("Dollars"); }
};

} // namespace kerbside::testing
