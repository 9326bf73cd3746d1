#include "props/seated_driver.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void SeatedDriver::on_enable() {
    // Only 1 is the female figure, as the garage reads it.
    const bool female = store().get_int(keys::GetChar) == 1;
    if (Male) female ? Male->hide() : Male->show();
    if (Female) female ? Female->show() : Female->hide();
}

} // namespace kerbside
