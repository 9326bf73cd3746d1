// Inside the SQLite progress store: row checksums and reading rows straight from the bytes of a
// damaged file, where SQL no longer can (a damaged header, a damaged table root, a cut file).
#pragma once

#include "platform/services/progress_store.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kerbside::salvage {

// The checksum stored with every row: covers the key, the kind and bytes of the value and the
// row's write number, so that any changed byte of these shows.
std::int64_t row_checksum(std::string_view key, const ProgressValue& value, std::int64_t seq);

// One version of a key found somewhere. `checked`: its checksum matched; unchecked rows come
// from files written before rows had checksums.
struct Found {
    ProgressValue value;
    std::int64_t seq = 0;
    bool checked = false;
};
using FoundRows = std::map<std::string, Found, std::less<>>;

// Keeps the better of two versions: a checked row over an unchecked one, then the later write.
void offer(FoundRows& rows, std::string_view key, Found found);

// Every row of the progress table on the table pages of a database file's bytes, and on the
// committed frames of its WAL (empty: none). The page size comes from the header, or when the
// header is damaged every possible size is tried. Rows without checksums (of older files) are
// taken only with `take_unchecked` and a sound header. A value spilling onto overflow pages is
// read from them (the WAL's versions of those pages first) when its whole chain is there.
FoundRows scan(std::string_view file_bytes, std::string_view wal_bytes, bool take_unchecked);

// The database file as SQLite would see it with its WAL: the pages of the WAL's committed frames
// (the last version of each) laid over the file's bytes, cut or grown to the size of the last
// commit. Read from the bytes alone, so that no lock another program holds can stand in the way.
// The file's bytes as they are when the WAL holds no commit (or is not a WAL); nothing when a
// commit's page size does not match the file's header.
std::optional<std::string> with_wal(std::string_view file_bytes, std::string_view wal_bytes);

} // namespace kerbside::salvage
