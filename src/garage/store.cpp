#include "garage/store.hpp"

#include "garage/guarded.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"
#include "shell/scenes.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace kerbside {

using garage::set_shown;

namespace {

constexpr int kStartingBonus = 15000;

constexpr std::array<CarPrice, 4> kPrices{{
    {2000, "2K$"},
    {15000, "15K$"},
    {20000, "20K$"},
    {25000, "25K$"},
}};

void set_text(Label* label, std::string_view text) {
    if (label) label->text = std::string(text);
}

} // namespace

const CarPrice* car_price(int car_number) {
    if (car_number < 2 || car_number > 5) return nullptr;
    return &kPrices[static_cast<std::size_t>(car_number - 2)];
}

void Store::wake() {
    instance = self<Store>();
}

void Store::start() {
    CarNo = 1;
    if (store().get_int(keys::Once) == 0) {
        // The bonus and its flag are saved together: a kill between them must not grant it twice.
        store().transaction([&] {
            store().add_int(keys::Dollars, kStartingBonus);
            store().set_int(keys::Once, 1);
        });
    }
    SelectCar();
}

void Store::update() {
    const int dollars = store().get_int(keys::Dollars);
    if (counting_) {
        count_elapsed_ += delta_time();
        // Coins that change in any other way end the count at once.
        if (dollars != count_to_ || count_elapsed_ >= kCountDownSeconds) counting_ = false;
    }
    if (!counting_) {
        set_text(TotalCoins, std::to_string(dollars));
        return;
    }
    const double done = count_elapsed_ / kCountDownSeconds;
    const double eased = 1 - (1 - done) * (1 - done);
    const auto span = static_cast<double>(static_cast<std::int64_t>(count_to_) - count_from_);
    const auto shown = static_cast<std::int64_t>(count_from_) + std::llround(span * eased);
    set_text(TotalCoins, std::to_string(shown));
}

bool Store::owned(int car_number) const {
    if (car_number == 1) return true;
    std::string_view key = keys::car_owned_key(car_number);
    return !key.empty() && store().get_int(key) == 1;
}

void Store::show_looks() {
    for (std::size_t i = 0; i < UnlockCube.size(); ++i)
        set_shown(UnlockCube[i], owned(static_cast<int>(i) + 1));
    for (std::size_t i = 0; i < LockCube.size(); ++i)
        set_shown(LockCube[i], !owned(static_cast<int>(i) + 2));
}

void Store::SelectCar() {
    show_looks();
    set_shown(purchase, false);
    if (CarNo == 1) {
        // Car 1 leaves the select button as it is.
        set_text(CoinsCars, "");
        set_shown(coinstext, false);
        return;
    }
    const CarPrice* price = car_price(CarNo);
    if (!price) return;
    if (owned(CarNo)) {
        set_text(CoinsCars, "");
        set_shown(coinstext, false);
        set_shown(SelectBtn, true);
    } else {
        set_shown(coinstext, true);
        set_text(CoinsCars, price->label);
        set_shown(SelectBtn, false);
        set_shown(purchase, true);
    }
}

void Store::BuyMethod() {
    const CarPrice* price = car_price(CarNo);
    if (!price) return;
    // A car is bought once: a second call (a stale tap, a script) charges nothing.
    if (owned(CarNo)) return;
    if (store().get_int(keys::Dollars) < price->coins) {
        set_shown(notEnoughMsg, true);
        return;
    }
    set_text(CoinsCars, "");
    set_shown(coinstext, false);
    const int before = store().get_int(keys::Dollars);
    // The coins and the car are saved together: never one without the other.
    store().transaction([&] {
        store().add_int(keys::Dollars, -price->coins);
        store().set_int(keys::car_owned_key(CarNo), 1);
    });
    set_shown(purchase, false);
    set_shown(SelectBtn, true);
    show_looks();
    celebrate(before);
}

void Store::celebrate(int balance_before) {
    counting_ = true;
    count_from_ = balance_before;
    count_to_ = store().get_int(keys::Dollars);
    count_elapsed_ = 0;
    set_text(TotalCoins, std::to_string(balance_before));
    // Shown afresh, so that the sound and the banner start again on a second purchase.
    set_shown(CoinSound, false);
    set_shown(CoinSound, true);
    stop_sequence("UnlockedBanner");
    set_shown(UnlockedMsg, false);
    set_shown(UnlockedMsg, true);
    start_sequence("UnlockedBanner", UnlockedBanner());
}

Sequence Store::UnlockedBanner() {
    co_await seconds(kUnlockedSeconds);
    set_shown(UnlockedMsg, false);
}

void Store::ok() {
    set_shown(notEnoughMsg, false);
}

void Store::Home() {
    request_scene(std::string(scenes::MainMenu));
}

} // namespace kerbside
