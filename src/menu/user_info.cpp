#include "menu/user_info.hpp"

#include "menu/picks.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void UserInfo::wake() {
    // A first profile whose reward never came (the game ended, or the panel went, within the 2 s
    // wait) is paid when the menu is built again.
    pay_profile_reward();
}

void UserInfo::start() {
    if (store().get_int(keys::UserInfoSaved) != 1) return;
    menu::show_picture(*InfoCountryProfile, CountryPictures, store().get_int(keys::CountryProfile));
    CountryName->text = store().get_text(keys::CountryName);
    getname->text = store().get_text(keys::UserName);
    menu::show_picture(*InfoProfile, Pictures, store().get_int(keys::UserProfile));
    menu::mark_only(tick, store().get_int(keys::GetChar));
    menu::mark_only(PictureMarks, store().get_int(keys::UserProfile));
    menu::mark_only(CountryMarks, store().get_int(keys::CountryProfile));
}

void UserInfo::Gender(int g) {
    Genderrrrrr = true;
    store().set_int(keys::GetChar, g);
    menu::mark_only(tick, g);
    refresh_missing();
}

void UserInfo::SelectProfile(int Index) {
    store().set_int(keys::UserProfile, Index);
    int stored = store().get_int(keys::UserProfile);
    menu::show_picture(*MenuProfile, Pictures, stored);
    menu::show_picture(*InfoProfile, Pictures, stored);
    profileeeee = true;
    menu::mark_only(PictureMarks, stored);
    refresh_missing();
}

void UserInfo::SelectCountry(int Index) {
    // The country's index and name are saved together.
    store().transaction([&] {
        store().set_int(keys::CountryProfile, Index);
        if (const std::string* name = menu::pick(Countries, Index))
            store().set_text(keys::CountryName, *name);
    });
    menu::show_picture(*InfoCountryProfile, CountryPictures, store().get_int(keys::CountryProfile));
    cuntryyyyy = true;
    CountryName->text = store().get_text(keys::CountryName);
    menu::mark_only(CountryMarks, Index);
    refresh_missing();
}

void UserInfo::Save() {
    if (store().get_int(keys::UserInfoSaved) != 0) {
        InfoPanel->hide();
        Manupanel->show();
        if (!Nameholder->text.empty()) store().set_text(keys::UserName, Nameholder->text);
    } else {
        // A name typed once counts even if the field was emptied before the other choices.
        // A refusal stores nothing; it only says what is still missing.
        bool refused = false;
        if (!Nameholder->text.empty())
            nameeeee = true;
        else if (!nameeeee)
            refused = true;
        if (refused || !cuntryyyyy || !profileeeee || !Genderrrrrr) {
            if (Missing) Missing->text = missing_text();
            return;
        }
        if (Missing) Missing->text.clear();
        start_sequence("WinCall", WinCall());
        CongoPanel->show();
        // The profile counts as saved only together with its name, and with the reward it is
        // owed, which WinCall pays.
        store().transaction([&] {
            store().set_int(keys::UserInfoSaved, 1);
            store().set_text(keys::UserName, Nameholder->text);
            store().set_int(keys::ProfileReward, 1);
        });
        nameeeee = cuntryyyyy = profileeeee = Genderrrrrr = false;
    }
    MenuName->text = store().get_text(keys::UserName);
    // The panel's own copy of the saved name, current when the panel is opened again.
    getname->text = store().get_text(keys::UserName);
}

std::string UserInfo::missing_text() const {
    std::vector<const char*> missing;
    if (!nameeeee && Nameholder->text.empty()) missing.push_back("your name");
    if (!profileeeee) missing.push_back("a picture");
    if (!cuntryyyyy) missing.push_back("a country");
    if (!Genderrrrrr) missing.push_back("your gender");
    if (missing.empty()) return {};
    std::string out = "Still missing: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) out += i + 1 == missing.size() ? " and " : ", ";
        out += missing[i];
    }
    return out;
}

void UserInfo::refresh_missing() {
    if (Missing && !Missing->text.empty()) Missing->text = missing_text();
}

Sequence UserInfo::WinCall() {
    co_await seconds(2);
    InfoPanel->hide();
    CongoPanel->hide();
    Manupanel->show();
    pay_profile_reward();
}

void UserInfo::pay_profile_reward() {
    if (store().get_int(keys::ProfileReward) == 0) return;
    // The coins and the end of the debt are saved together: paid once, never lost.
    store().transaction([&] {
        store().add_int(keys::Dollars, 100);
        store().set_int(keys::ProfileReward, 0);
    });
}

} // namespace kerbside
