/*
 * Copies the stored name, country, picture and gender onto the card in one pass.
 */
#include "menu/getlicense.hpp"

#include "menu/picks.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void Getlicense::start() {
    CountryName->text = store().get_text(keys::CountryName);
    Nameholder->text = store().get_text(keys::UserName);
    menu::show_picture(*ProfileImage, Pictures, store().get_int(keys::UserProfile));
    // Zero reads as male, any other value as female.
    Gender->text = store().get_int(keys::GetChar) != 0 ? "Female" : "Male";
}

} // namespace kerbside
