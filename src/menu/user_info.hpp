// The profile panel: name, country, picture and gender. Every choice is stored at once; the first
// save needs all four and is rewarded 2 s later with the congratulation panel's 100 coins (owed
// from the save on, so that a game ended inside those 2 s pays them at the next start). Later
// saves only close the panel (and take a new name when one was typed). The chosen picture,
// country and gender wear their marks; a refused first save says what is still missing.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

#include <string>
#include <vector>

namespace kerbside {

class UserInfo final : public Behaviour {
public:
    TextField* Nameholder = nullptr; // the name as the player types it
    Label* getname = nullptr;        // the stored name on the panel
    Label* CountryName = nullptr;    // the stored country on the panel
    Label* MenuName = nullptr;       // the main panel's name label
    Object* InfoPanel = nullptr;
    Object* CongoPanel = nullptr;
    Object* Manupanel = nullptr;
    Image* MenuProfile = nullptr;         // the main panel's picture
    Image* InfoProfile = nullptr;         // this panel's picture
    Image* InfoCountryProfile = nullptr;  // this panel's flag
    std::vector<Picture> Pictures;        // profile pictures, in the main menu's order
    std::vector<Picture> CountryPictures; // flags, by country index
    std::vector<std::string> Countries;   // country names, by country index
    std::vector<Object*> tick;            // gender marks: 0 male, 1 female
    std::vector<Object*> PictureMarks;    // optional: the chosen picture's mark, by picture index
    std::vector<Object*> CountryMarks;    // optional: the chosen country's mark, by country index
    Label* Missing = nullptr;             // optional: what a refused first save still needs

    static void describe(Schema<UserInfo>& s) {
        s.field("Nameholder", &UserInfo::Nameholder);
        s.field("getname", &UserInfo::getname);
        s.field("CountryName", &UserInfo::CountryName);
        s.field("MenuName", &UserInfo::MenuName);
        s.field("InfoPanel", &UserInfo::InfoPanel);
        s.field("CongoPanel", &UserInfo::CongoPanel);
        s.field("Manupanel", &UserInfo::Manupanel);
        s.field("MenuProfile", &UserInfo::MenuProfile);
        s.field("InfoProfile", &UserInfo::InfoProfile);
        s.field("InfoCountryProfile", &UserInfo::InfoCountryProfile);
        s.field("Pictures", &UserInfo::Pictures, at_least(1));
        s.field("CountryPictures", &UserInfo::CountryPictures, at_least(1));
        s.field("Countries", &UserInfo::Countries, at_least(1));
        s.field("tick", &UserInfo::tick, at_least(2));
        s.field("PictureMarks", &UserInfo::PictureMarks, optional());
        s.field("CountryMarks", &UserInfo::CountryMarks, optional());
        s.field("Missing", &UserInfo::Missing, optional());
        s.operation("Gender", &UserInfo::Gender);
        s.operation("SelectProfile", &UserInfo::SelectProfile);
        s.operation("SelectCountry", &UserInfo::SelectCountry);
        s.operation("Save", &UserInfo::Save);
    }

    void wake() override;
    void start() override;

    void Gender(int g);
    void SelectProfile(int Index);
    void SelectCountry(int Index);
    void Save();

private:
    Sequence WinCall();
    // Pays the first profile's 100 coins if they are still owed.
    void pay_profile_reward();
    // The notice of a refused save, or empty once nothing is missing.
    std::string missing_text() const;
    // After a choice: a notice already up loses what was just chosen.
    void refresh_missing();

    // What the first profile still lacks; a reload of the scene forgets them.
    bool nameeeee = false;
    bool cuntryyyyy = false;
    bool profileeeee = false;
    bool Genderrrrrr = false;
};

} // namespace kerbside
