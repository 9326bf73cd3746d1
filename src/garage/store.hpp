// The car store of the garage: which of the five cars is current (Store::CarNo), the owned or
// locked look of every car, buying a locked car for coins, the coin balance on screen, and the
// starting bonus that every new installation gets once.
//
// Every car wears the look its ownership key gives it, from the moment the garage starts: a bought
// car drops its barrier and padlock at once, not only when it is next walked up to. A purchase
// rings the coin sound, counts the balance down to what is left and shows the "car unlocked"
// banner for a moment.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"
#include "shell/run_wide.hpp"

#include <string_view>
#include <vector>

namespace kerbside {

// What a car costs and how its price reads; car 1 is always owned and has none.
struct CarPrice {
    int coins;
    std::string_view label;
};
// Car numbers 2 to 5; null for car 1 and anything outside 1..5.
const CarPrice* car_price(int car_number);

class Store final : public Behaviour, public run_wide::StoreValues {
public:
    // The store of the running scene, set when it wakes; reads empty once that scene is gone.
    static inline Weak<Store> instance;

    Object* SelectBtn = nullptr;     // shown while the current car is owned
    Object* coinstext = nullptr;     // price display, shown while the current car is locked
    Object* purchase = nullptr;      // buy button, shown while the current car is locked
    Object* notEnoughMsg = nullptr;  // shown when the balance is below the price
    Label* CoinsCars = nullptr;      // the current car's price label, or empty
    Label* TotalCoins = nullptr;     // the coin balance
    std::vector<Object*> UnlockCube; // owned look, by car number - 1
    std::vector<Object*> LockCube;   // locked look, by car number - 2
    Object* CoinSound = nullptr;     // optional: shown afresh to ring the coins of a purchase
    Object* UnlockedMsg = nullptr;   // optional: the banner shown for a moment after a purchase

    static void describe(Schema<Store>& s) {
        s.field("SelectBtn", &Store::SelectBtn);
        s.field("coinstext", &Store::coinstext);
        s.field("purchase", &Store::purchase);
        s.field("notEnoughMsg", &Store::notEnoughMsg);
        s.field("CoinsCars", &Store::CoinsCars);
        s.field("TotalCoins", &Store::TotalCoins);
        s.field("UnlockCube", &Store::UnlockCube, at_least(5));
        s.field("LockCube", &Store::LockCube, at_least(4));
        s.field("CoinSound", &Store::CoinSound, optional());
        s.field("UnlockedMsg", &Store::UnlockedMsg, optional());
        s.operation("SelectCar", &Store::SelectCar);
        s.operation("BuyMethod", &Store::BuyMethod);
        s.operation("ok", &Store::ok);
        s.operation("Home", &Store::Home);
    }

    void wake() override;
    void start() override;
    void update() override;

    // Shows every car's look from its key, and the price and buttons of car CarNo.
    void SelectCar();
    // Buys car CarNo when the balance reaches its price; otherwise says the coins are short.
    void BuyMethod();
    void ok();
    void Home();

    // How long the banner stays and the balance takes to count down after a purchase.
    static constexpr double kUnlockedSeconds = 1.5;
    static constexpr double kCountDownSeconds = 0.8;

private:
    bool owned(int car_number) const;
    void show_looks();
    void celebrate(int balance_before);
    Sequence UnlockedBanner();

    // The balance label counting down after a purchase; any other change shows at once.
    bool counting_ = false;
    int count_from_ = 0, count_to_ = 0;
    double count_elapsed_ = 0;
};

} // namespace kerbside
