// The report on a lesson's complete panel: rules obeyed out of the level's rules, the fine that
// goes with that count, the reward (rule reward plus the checkpoint coins since the last report)
// and the coin balance. It only shows: every coin was booked while driving. Since the reward counts
// the rule reward of a table and the fine line the table's fine, neither is what the drive paid;
// the drive line adds up what the drive really booked (the details' timeline), so that the
// balance can be checked against it.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

#include <string>
#include <vector>

namespace kerbside {

// One row of the report table: what a level shows for a count of rules obeyed.
struct ReportRow {
    const char* rule; // "3/5"
    int reward;
    int fine; // 0 reads "NO Fine"
};
// The row for a level (0 to 4) and a count of rules obeyed; a count the level has no row for
// takes the level's last row. Null for any other level.
const ReportRow* report_row(int level, int rules_obeyed);
// "$200", or "NO Fine" for 0.
std::string fine_text(int fine);
// What a drive changed in the coins: "+$230", "-$50", "$0".
std::string drive_text(long long coins);

class Complete final : public Behaviour {
public:
    Label* Reward = nullptr;
    Label* Rule = nullptr;
    Label* TotalFine = nullptr;
    Label* TotalReward = nullptr;
    Label* DriveTotal = nullptr; // the sum of every coin booked on this drive
    std::vector<Object*> Rules;  // per level: the list of its rules
    // The fine line's colour when there is no fine (a fine keeps the colour the scene gave).
    Color NoFineColor = Color::rgba8(76, 217, 100);

    static void describe(Schema<Complete>& s) {
        s.field("Reward", &Complete::Reward);
        s.field("Rule", &Complete::Rule);
        s.field("TotalFine", &Complete::TotalFine);
        s.field("TotalReward", &Complete::TotalReward);
        s.field("DriveTotal", &Complete::DriveTotal, optional());
        s.field("Rules", &Complete::Rules, at_least(5));
        s.field("NoFineColor", &Complete::NoFineColor, optional());
    }

    void start() override;
    void on_enable() override;

private:
    bool fine_colour_kept_ = false;
    Color fine_colour_;
};

} // namespace kerbside
