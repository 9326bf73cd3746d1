// Reading rows straight from the bytes of a damaged progress file: whatever the bytes, the scan
// finds only what checks out and never reads past what it was given.
#include "platform/services/progress_salvage.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kerbside {
namespace {

// A 512-byte table leaf page (its header 100 bytes in, as on page 1) holding one cell, whose
// payload is `record` after a one-byte payload size and rowid.
std::string leaf_with_cell(const std::string& record) {
    std::string page(512, '\0');
    page[100] = '\x0D'; // table leaf
    page[104] = '\x01'; // one cell
    page[109] = '\xC8'; // at byte 200
    page[200] = static_cast<char>(record.size());
    page[201] = '\x01'; // rowid
    page.replace(202, record.size(), record);
    return page;
}

TEST(ProgressSalvage, DamagedCellsAreSkipped) {
    struct Case {
        const char* what;
        std::string record;
    };
    const Case cases[] = {
        {"a record of no columns", std::string("\x01", 1)},
        {"a header longer than the record", std::string("\x09\x0F", 2)},
        {"a text running past the record", std::string("\x02\x7F"
                                                       "ab",
                                                       4)},
        {"a key that is no text", std::string("\x03\x01\x01\x05\x07", 5)},
    };
    for (const auto& c : cases) {
        const salvage::FoundRows rows = salvage::scan(leaf_with_cell(c.record), {}, false);
        EXPECT_TRUE(rows.empty()) << c.what;
    }
}

TEST(ProgressSalvage, ARowWithItsChecksumIsFound) {
    const std::int64_t sum = salvage::row_checksum("ab", std::int32_t{5}, 7);
    // Key "ab" (text of 2: type 17), value 5 and write number 7 (1 byte each: type 1), checksum
    // (8 bytes: type 6).
    std::string record("\x05\x11\x01\x01\x06"
                       "ab\x05\x07",
                       9);
    for (int i = 7; i >= 0; --i)
        record += static_cast<char>(static_cast<std::uint64_t>(sum) >> (8 * i));
    const salvage::FoundRows rows = salvage::scan(leaf_with_cell(record), {}, false);
    ASSERT_EQ(rows.count("ab"), 1u);
    EXPECT_EQ(std::get<std::int32_t>(rows.at("ab").value), 5);
    EXPECT_EQ(rows.at("ab").seq, 7);
}

} // namespace
} // namespace kerbside
