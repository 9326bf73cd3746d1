#include "menu/user_info.hpp"

#include "menu/picks.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void UserInfo::start() {
    if (store().get_int(keys::UserInfoSaved) != 1) return;
    menu::show_picture(*InfoCountryProfile, CountryPictures, store().get_int(keys::CountryProfile));
    CountryName->text = store().get_text(keys::CountryName);
    getname->text = store().get_text(keys::UserName);
    menu::show_picture(*InfoProfile, Pictures, store().get_int(keys::UserProfile));
    if (Object* const* mark = menu::pick(tick, store().get_int(keys::GetChar))) (*mark)->show();
}

void UserInfo::Gender(int g) {
    Genderrrrrr = true;
    store().set_int(keys::GetChar, g);
}

void UserInfo::SelectProfile(int Index) {
    store().set_int(keys::UserProfile, Index);
    int stored = store().get_int(keys::UserProfile);
    menu::show_picture(*MenuProfile, Pictures, stored);
    menu::show_picture(*InfoProfile, Pictures, stored);
    profileeeee = true;
}

void UserInfo::SelectCountry(int Index) {
    store().set_int(keys::CountryProfile, Index);
    menu::show_picture(*InfoCountryProfile, CountryPictures, store().get_int(keys::CountryProfile));
    cuntryyyyy = true;
    if (const std::string* name = menu::pick(Countries, Index))
        store().set_text(keys::CountryName, *name);
    CountryName->text = store().get_text(keys::CountryName);
}

void UserInfo::Save() {
    if (store().get_int(keys::UserInfoSaved) != 0) {
        InfoPanel->hide();
        Manupanel->show();
        if (!Nameholder->text.empty()) store().set_text(keys::UserName, Nameholder->text);
    } else {
        // A name typed once counts even if the field was emptied before the other choices.
        if (!Nameholder->text.empty())
            nameeeee = true;
        else if (!nameeeee)
            return;
        if (!cuntryyyyy || !profileeeee || !Genderrrrrr) return;
        start_sequence("WinCall", WinCall());
        CongoPanel->show();
        store().set_int(keys::UserInfoSaved, 1);
        nameeeee = cuntryyyyy = profileeeee = Genderrrrrr = false;
        store().set_text(keys::UserName, Nameholder->text);
    }
    MenuName->text = store().get_text(keys::UserName);
}

Sequence UserInfo::WinCall() {
    co_await seconds(2);
    InfoPanel->hide();
    CongoPanel->hide();
    Manupanel->show();
    store().add_int(keys::Dollars, 100);
}

} // namespace kerbside
