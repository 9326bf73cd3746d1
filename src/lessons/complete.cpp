/*
 * Turns the level and the count of obeyed rules into the figures on the complete panel.
 * `report_row` picks a row of a fixed table, and `Complete::on_enable` writes it to the labels and
 * the store, adds the checkpoint coins, then clears both reward keys. The balance itself is only
 * read here. The drive line takes another path: it sums the scene's journal and owes nothing to
 * the tables.
 */
#include "lessons/complete.hpp"

#include "lessons/scene_refs.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/drive_journal.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"

#include <array>
#include <span>

namespace kerbside {

namespace {

// Per level: the rows for 1, 2, ... rules obeyed, then the row for any other count.
constexpr std::array<ReportRow, 4> kLevel0{{
    {"1/3", 30, 100},
    {"2/3", 60, 50},
    {"3/3", 90, 0},
    {"0/3", 0, 100},
}};
constexpr std::array<ReportRow, 6> kLevel1{{
    {"1/5", 30, 120},
    {"2/5", 60, 90},
    {"3/5", 90, 60},
    {"4/5", 120, 30},
    {"5/5", 150, 0},
    {"0/5", 0, 150},
}};
constexpr std::array<ReportRow, 6> kLevels2And3{{
    {"1/5", 50, 400},
    {"2/5", 100, 300},
    {"3/5", 150, 200},
    {"4/5", 200, 100},
    {"5/5", 250, 0},
    {"0/5", 0, 500},
}};
constexpr std::array<ReportRow, 8> kLevel4{{
    {"1/7", 50, 600},
    {"2/7", 100, 500},
    {"3/7", 150, 400},
    {"4/7", 200, 300},
    {"5/7", 250, 200},
    {"6/7", 300, 100},
    {"7/7", 350, 0},
    {"0/7", 0, 700},
}};

std::span<const ReportRow> rows_of(int level) {
    switch (level) {
    case 0:
        return kLevel0;
    case 1:
        return kLevel1;
    case 2:
    case 3:
        return kLevels2And3;
    case 4:
        return kLevel4;
    default:
        // An empty span makes `report_row` return null, and the report then leaves the rule and
        // fine labels as they are.
        return {};
    }
}

// "$" and the amount. (Built by appending: GCC 12 warns falsely on "$" + std::string.)
std::string dollars_text(std::int64_t amount) {
    std::string text = "$";
    text += std::to_string(amount);
    return text;
}

} // namespace

const ReportRow* report_row(int level, int rules_obeyed) {
    std::span<const ReportRow> rows = rows_of(level);
    if (rows.empty()) return nullptr;
    // The last row is the fallback and is not counted. At level 1 there are 6 rows, so `counted`
    // is 5: 3 rules give index 2, "3/5", while 0 or 6 rules give "0/5".
    int counted = static_cast<int>(rows.size()) - 1;
    if (rules_obeyed >= 1 && rules_obeyed <= counted)
        return &rows[static_cast<std::size_t>(rules_obeyed - 1)];
    return &rows.back();
}

std::string fine_text(int fine) {
    return fine == 0 ? std::string("NO Fine") : dollars_text(fine);
}

std::string drive_text(long long coins) {
    if (coins == 0) return "$0";
    std::string text = coins > 0 ? "+$" : "-$";
    // Written from the unsigned magnitude: the most negative value has no positive twin.
    unsigned long long magnitude = coins > 0 ? static_cast<unsigned long long>(coins)
                                             : 0ULL - static_cast<unsigned long long>(coins);
    text += std::to_string(magnitude);
    return text;
}

void Complete::start() {
    lessons::show(lessons::entry(Rules, run_wide::MainMenuValues::LevelNo));
}

void Complete::on_enable() {
    // The report's keys are written together: a kill half-way leaves the checkpoint coins for
    // the next report instead of losing them.
    store().transaction([&] {
        if (const ReportRow* row = report_row(run_wide::MainMenuValues::LevelNo,
                                              run_wide::PlayerScriptValues::Stoprule)) {
            lessons::set_text(Rule, row->rule);
            lessons::set_text(TotalFine, fine_text(row->fine));
            if (TotalFine) {
                // The scene's colour is kept only the first time. Taken again after a report
                // without a fine, it would be `NoFineColor`, and later fines would show in that.
                if (!fine_colour_kept_) fine_colour_ = TotalFine->color;
                fine_colour_kept_ = true;
                TotalFine->color = row->fine == 0 ? NoFineColor : fine_colour_;
            }
            store().set_int(keys::Reward, row->reward);
            store().set_int(keys::Fine, row->fine);
        }
        // Added in 64 bits, so two large stored ints cannot overflow.
        std::int64_t reward =
            std::int64_t{store().get_int(keys::Reward)} + store().get_int(keys::Checkpoint);
        lessons::set_text(Reward, dollars_text(reward));
        lessons::set_text(TotalReward, dollars_text(store().get_int(keys::Dollars)));
        if (DriveTotal) {
            // Stays 0 when the scene has no journal, which reads "$0".
            long long booked = 0;
            if (const DriveJournal* journal = journal_of(scene()))
                for (const DriveEvent& e : journal->events())
                    booked += e.coins;
            lessons::set_text(DriveTotal, drive_text(booked));
        }
        // Cleared only after the labels are filled, so the next report does not count the same
        // coins again.
        store().set_int(keys::Reward, 0);
        store().set_int(keys::Checkpoint, 0);
    });
}

} // namespace kerbside
