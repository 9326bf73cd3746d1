// Inside the SQLite progress store: row checksums and reading rows straight from the bytes of a
// damaged file, where SQL no longer can (a damaged header, a damaged table root, a cut file).
#pragma once

#include "platform/services/progress_store.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kerbside::salvage {

// The row under this key holds the save's id (a text of hex digits), not a value of the game's.
inline constexpr std::string_view save_id_key = "kerbside.save-id";

// The checksum stored with every row: covers the key, the kind and bytes of the value, the
// row's write number, the keys committed with it (`batch`) and the save's id, so that any
// changed byte of these shows and a row of another save never passes for one of this save.
// With no batch and id 0 it is the checksum of the files of earlier builds.
std::int64_t row_checksum(std::string_view key, const ProgressValue& value, std::int64_t seq,
                          std::string_view batch = {}, std::int64_t save_id = 0);

// The keys of one commit of several rows, as the batch of each of its rows holds them.
std::string batch_of(const std::vector<std::string>& keys);
std::vector<std::string> keys_of_batch(std::string_view batch);

// One version of a key found somewhere. `checked`: its checksum matched; unchecked rows come
// from files written before rows had checksums. `batch`: the keys written in the same commit
// (all with the same `seq`), empty for a commit of one row.
struct Found {
    ProgressValue value;
    std::int64_t seq = 0;
    bool checked = false;
    std::string batch;
};
using FoundRows = std::map<std::string, Found, std::less<>>;

// Keeps the better of two versions: a checked row over an unchecked one, then the later write.
void offer(FoundRows& rows, std::string_view key, Found found);

// Every row of the progress table on the table pages of a database file's bytes, and on the
// committed frames of its WAL (empty: none). The page size comes from the header, or when the
// header is damaged every possible size is tried. Rows without checksums (of older files) are
// taken only with `take_unchecked` and a sound header. A value spilling onto overflow pages is
// read from them (the WAL's versions of those pages first) when its whole chain is there.
// With `save_id` 0 only rows of earlier builds check out (no batch, no id); otherwise only rows
// of that save. `report`, when given, is told the save ids found on the pages and how many rows
// of the game's shape failed their check.
struct ScanReport {
    std::set<std::int64_t> save_ids;
    int failed = 0;
};
FoundRows scan(std::string_view file_bytes, std::string_view wal_bytes, bool take_unchecked,
               std::int64_t save_id = 0, ScanReport* report = nullptr);

// The rows of the WAL's committed frames alone (overflow pages it lacks come from the file).
FoundRows scan_wal_frames(std::string_view file_bytes, std::string_view wal_bytes,
                          std::int64_t save_id, ScanReport* report);

// The save id a row under `save_id_key` names, when its checksum (made with that id) holds.
std::optional<std::int64_t> save_id_of_row(const ProgressValue& value, std::int64_t seq,
                                           std::string_view batch, std::int64_t sum);

// The database file as SQLite would see it with its WAL: the pages of the WAL's committed frames
// (the last version of each) laid over the file's bytes, cut or grown to the size of the last
// commit. Read from the bytes alone, so that no lock another program holds can stand in the way.
// The file's bytes as they are when the WAL holds no commit (or is not a WAL); nothing when a
// commit's page size does not match the file's header.
std::optional<std::string> with_wal(std::string_view file_bytes, std::string_view wal_bytes);

} // namespace kerbside::salvage
