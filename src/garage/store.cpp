#include "garage/store.hpp"

#include "garage/guarded.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"
#include "shell/scenes.hpp"

#include <array>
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
        store().add_int(keys::Dollars, kStartingBonus);
        store().set_int(keys::Once, 1);
    }
    SelectCar();
}

void Store::update() {
    set_text(TotalCoins, std::to_string(store().get_int(keys::Dollars)));
}

bool Store::owned(int car_number) const {
    std::string_view key = keys::car_owned_key(car_number);
    return !key.empty() && store().get_int(key) == 1;
}

void Store::SelectCar() {
    for (Object* look : UnlockCube)
        set_shown(look, false);
    set_shown(purchase, false);
    if (CarNo == 1) {
        // Car 1 leaves the select button and the locked looks as they are.
        set_shown(garage::entry(UnlockCube, 0), true);
        set_text(CoinsCars, "");
        set_shown(coinstext, false);
        return;
    }
    const CarPrice* price = car_price(CarNo);
    if (!price) return;
    if (owned(CarNo)) {
        set_shown(garage::entry(UnlockCube, CarNo - 1), true);
        set_shown(garage::entry(LockCube, CarNo - 2), false);
        set_text(CoinsCars, "");
        set_shown(coinstext, false);
        set_shown(purchase, false);
        set_shown(SelectBtn, true);
    } else {
        set_shown(coinstext, true);
        set_text(CoinsCars, price->label);
        set_shown(SelectBtn, false);
        set_shown(purchase, true);
        set_shown(garage::entry(LockCube, CarNo - 2), true);
        set_shown(garage::entry(UnlockCube, CarNo - 1), false);
    }
}

void Store::BuyMethod() {
    const CarPrice* price = car_price(CarNo);
    if (!price) return;
    if (store().get_int(keys::Dollars) < price->coins) {
        set_shown(notEnoughMsg, true);
        return;
    }
    set_text(CoinsCars, "");
    set_shown(coinstext, false);
    store().add_int(keys::Dollars, -price->coins);
    set_text(TotalCoins, std::to_string(store().get_int(keys::Dollars)));
    set_shown(purchase, false);
    set_shown(SelectBtn, true);
    // The bought car keeps its locked look until it is next selected.
    set_shown(garage::entry(UnlockCube, CarNo - 1), false);
    set_shown(garage::entry(LockCube, CarNo - 2), true);
    store().set_int(keys::car_owned_key(CarNo), 1);
}

void Store::ok() {
    set_shown(notEnoughMsg, false);
}

void Store::Home() {
    request_scene(std::string(scenes::MainMenu));
}

} // namespace kerbside
