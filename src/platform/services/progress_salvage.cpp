/*
 * Recovers the game's progress rows straight from the bytes of a SQLite database and its
 * write-ahead log, without asking SQLite to open them. The bytes are cut into pages, table leaf
 * pages into cells and cells into columns; a row whose checksum holds goes to offer(), which keeps
 * one row per key. scan() feeds it from the file first and then from the log's committed frames,
 * while scan_wal_frames() takes rows from the log alone. Rows are judged against the save_id the
 * caller passes. with_wal() picks out no rows: it lays the committed frames over the file and
 * returns the whole image.
 */
#include "platform/services/progress_salvage.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kerbside::salvage {

namespace {

constexpr std::uint64_t fnv_offset = 1469598103934665603ULL;
constexpr std::uint64_t fnv_prime = 1099511628211ULL;

// The running hash is passed by reference, so successive calls continue one hash. The xor comes
// before the multiplication; swapping them would change every sum and stored rows would no longer
// match.
void mix(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= fnv_prime;
    }
}

// Feeds the lowest byte first whatever the machine's own byte order, so a sum is the same
// everywhere: 258 in 4 bytes goes in as 2, 1, 0, 0.
void mix_number(std::uint64_t& hash, std::uint64_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        const unsigned char byte = static_cast<unsigned char>(number >> (8 * i));
        mix(hash, &byte, 1);
    }
}

// A bounds-checked view of the file's bytes: every read past the end gives nothing.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    std::size_t size() const { return data_.size(); }
    std::optional<std::uint64_t> big_endian(std::size_t at, int width) const {
        // Compares by subtracting from the size rather than adding to `at`, since a sum with a
        // damaged, huge offset could wrap round and pass.
        if (at > data_.size() || static_cast<std::size_t>(width) > data_.size() - at)
            return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(data_[at + i]);
        return value;
    }
    // SQLite's variable-length integer; `at` moves past it.
    std::optional<std::uint64_t> varint(std::size_t& at, std::size_t end) const {
        std::uint64_t value = 0;
        // Each of the first eight bytes gives seven bits, its top bit saying that more follow; a
        // ninth gives all eight, making 64. The bytes 0x81 0x00 give (1 << 7) | 0 = 128.
        for (int i = 0; i < 9; ++i) {
            // `end` is where the page or record should stop, which in a truncated file can lie
            // past the data, so both limits are tested.
            if (at >= end || at >= data_.size()) return std::nullopt;
            const auto byte = static_cast<unsigned char>(data_[at++]);
            if (i == 8) return (value << 8) | byte;
            value = (value << 7) | (byte & 0x7f);
            if ((byte & 0x80) == 0) return value;
        }
        return value;
    }
    // The result points into the original bytes and lives only as long as they do. An empty one
    // means either a size of 0 or a range that does not fit, so callers that care compare the
    // size.
    std::string_view slice(std::size_t at, std::size_t size) const {
        if (at > data_.size() || size > data_.size() - at) return {};
        return data_.substr(at, size);
    }

private:
    std::string_view data_;
};

// One column of a record: an integer, a text, or something else (NULL, a real, a blob).
struct Column {
    enum class Kind { Integer, Text, Other } kind = Kind::Other;
    std::int64_t number = 0;
    // Points into the bytes that were parsed; copy it before they go away.
    std::string_view text;
};

// Body size in bytes for a SQLite serial type. Types 10 and 11 are reserved and make the record
// invalid. From 12 on, even types are blobs and odd ones texts, the size being part of the type:
// 19 is a text of (19 - 12) / 2 = 3 bytes.
std::optional<std::size_t> serial_size(std::uint64_t type) {
    static constexpr std::size_t sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10) return sizes[type];
    if (type < 12) return std::nullopt;
    return static_cast<std::size_t>((type - 12) / 2);
}

// The columns of the record in [at, end), or nothing when it does not parse.
std::optional<std::vector<Column>> parse_record(const Bytes& bytes, std::size_t at,
                                                std::size_t end) {
    std::size_t cursor = at;
    const auto header_size = bytes.varint(cursor, end);
    // The header's size counts its own varint, so it is at least 1. It is compared with the room
    // left before being added to `at`, which keeps header_end within the record.
    if (!header_size || *header_size < 1 || *header_size > end - at) return std::nullopt;
    const std::size_t header_end = at + *header_size;
    std::vector<std::uint64_t> types;
    while (cursor < header_end) {
        const auto type = bytes.varint(cursor, header_end);
        // Nine columns at most: the widest row read here has five, and the cap stops a damaged
        // header from building a long list.
        if (!type || types.size() > 8) return std::nullopt;
        types.push_back(*type);
    }
    std::vector<Column> columns;
    std::size_t body = header_end;
    for (const std::uint64_t type : types) {
        const auto size = serial_size(type);
        // `body` never passes `end`, because each size is checked here before it is added below;
        // the subtraction therefore cannot wrap.
        if (!size || *size > end - body) return std::nullopt;
        Column column;
        if (type >= 1 && type <= 6) {
            const auto raw = bytes.big_endian(body, static_cast<int>(*size));
            if (!raw) return std::nullopt;
            // Sign-extend from the stored width.
            const int bits = static_cast<int>(*size) * 8;
            std::uint64_t value = *raw;
            // A one-byte 0xFE has its top bit set, so the bits from 8 up are filled and the number
            // is -2. Eight-byte values are left out because they are already whole and a shift by
            // 64 is undefined.
            if (bits < 64 && (value >> (bits - 1)) != 0) value |= ~std::uint64_t{0} << bits;
            column.kind = Column::Kind::Integer;
            column.number = static_cast<std::int64_t>(value);
        } else if (type == 8 || type == 9) {
            // These two types are the constants 0 and 1 and take no bytes in the body, so the
            // value comes from the type alone.
            column.kind = Column::Kind::Integer;
            column.number = type == 9 ? 1 : 0;
        } else if (type >= 13 && type % 2 == 1) {
            column.kind = Column::Kind::Text;
            column.text = bytes.slice(body, *size);
        }
        // Columns of other kinds are added too, so that positions and the column count stay true
        // for scan_leaf, which tells row shapes apart by them.
        columns.push_back(column);
        body += *size;
    }
    return columns;
}

// Texts are copied, so the value outlives the file's bytes. An integer outside 32 bits is refused
// rather than cut down to a different number.
std::optional<ProgressValue> as_value(const Column& column) {
    if (column.kind == Column::Kind::Text) return std::string(column.text);
    if (column.kind == Column::Kind::Integer && column.number >= INT32_MIN &&
        column.number <= INT32_MAX) {
        return static_cast<std::int32_t>(column.number);
    }
    return std::nullopt;
}

// Page n (counted from 1) of the database, as far as it can be found; empty when it cannot.
using PageSource = std::function<std::string_view(std::uint64_t)>;

// A cell's payload that does not fit on its page: the first part is on the page, the rest on a
// chain of overflow pages, each starting with the number of the next. Nothing when the chain is
// broken (a damaged or missing page, a loop).
std::optional<std::string> spilled_payload(const Bytes& bytes, std::size_t at, std::size_t page_end,
                                           std::uint64_t payload, std::size_t page_size,
                                           const PageSource& page_of) {
    // The game's values are small; a claimed size past this is damage.
    constexpr std::uint64_t payload_limit = std::uint64_t{16} << 20;
    if (payload > payload_limit) return std::nullopt;
    // The whole page counts as usable, which holds because header_page_size refuses files that
    // reserve bytes at the end of each page.
    const std::uint64_t usable = page_size;
    const std::uint64_t max_local = usable - 35;
    const std::uint64_t min_local = (usable - 12) * 32 / 255 - 23;
    // SQLite's rule for how much of a spilled payload stays on the leaf. With 4096-byte pages
    // min_local is 489 and max_local 4061. A payload of 5000 gives 489 + 4511 % 4092 = 908,
    // leaving exactly one overflow page of 4092 bytes. A payload of 4500 gives 4500, which is over
    // max_local, so only 489 bytes stay.
    std::uint64_t local = min_local + (payload - min_local) % (usable - 4);
    if (local > max_local) local = min_local;
    // The 4 is the number of the first overflow page, stored right after the local part; both must
    // fit on this page.
    if (local + 4 > page_end - at) return std::nullopt;
    std::string out(bytes.slice(at, static_cast<std::size_t>(local)));
    auto next = bytes.big_endian(at + static_cast<std::size_t>(local), 4);
    std::uint64_t pages_left = (payload - local) / (usable - 4) + 1;
    while (out.size() < payload) {
        // Page number 0 ends a chain, so meeting it while bytes are still owed means part of the
        // value is missing. A partial value is never returned.
        if (!next || *next == 0 || pages_left-- == 0) return std::nullopt;
        const std::string_view page = page_of(*next);
        if (page.size() != page_size) return std::nullopt;
        const Bytes overflow(page);
        next = overflow.big_endian(0, 4);
        // Four bytes of each overflow page hold the next page's number. The last page is usually
        // only partly used, so no more is taken than the payload still lacks.
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(payload - out.size(), usable - 4));
        out.append(page.substr(4, take));
    }
    return out;
}

// Reads every cell of a table leaf page that starts at `base` (the page header sits `header`
// bytes into it: 100 on page 1); values spilling onto overflow pages are read from `page_of`.
void scan_leaf(const Bytes& bytes, std::size_t base, std::size_t header, std::size_t page_size,
               bool accept_unchecked, FoundRows& rows, const PageSource& page_of,
               std::int64_t save_id, ScanReport* report) {
    const auto type = bytes.big_endian(base + header, 1);
    // 0x0D marks a table leaf, the only kind of page that holds whole rows. Pages are picked by
    // this byte and not by walking down from the root, so rows are found even when the pages above
    // them are damaged.
    if (!type || *type != 0x0D) return;
    const auto cells = bytes.big_endian(base + header + 3, 2);
    if (!cells) return;
    const std::size_t page_end = base + page_size;
    const std::size_t max_local = page_size - 35;
    for (std::size_t cell = 0; cell < *cells; ++cell) {
        const auto pointer = bytes.big_endian(base + header + 8 + 2 * cell, 2);
        // A cell cannot start inside the page header or beyond the page. A bad pointer costs only
        // its own cell; the others are still tried.
        if (!pointer || *pointer < header + 8 || *pointer >= page_size) continue;
        std::size_t at = base + *pointer;
        const auto payload = bytes.varint(at, page_end);
        // The rowid's value is not used, but it must be read to move `at` to the start of the
        // record.
        const auto rowid = bytes.varint(at, page_end);
        if (!payload || !rowid) continue;
        // Declared outside the branch because the columns, and the key and batch taken from them,
        // point into this string until the row has been offered.
        std::optional<std::string> spilled;
        std::optional<std::vector<Column>> columns;
        if (*payload > max_local) {
            spilled = spilled_payload(bytes, at, page_end, *payload, page_size, page_of);
            if (!spilled) continue;
            columns = parse_record(Bytes(*spilled), 0, spilled->size());
        } else {
            if (*payload > page_end - at) continue;
            columns = parse_record(bytes, at, at + *payload);
        }
        if (!columns || columns->empty() || columns->front().kind != Column::Kind::Text) continue;
        const std::string_view key = (*columns)[0].text;
        // The columns are key, value, sequence number and checksum, with the batch as a fifth
        // where there is one. Rows of two columns, key and value, are dealt with further down.
        if (columns->size() == 5 || columns->size() == 4) {
            const auto value = as_value((*columns)[1]);
            const Column& seq = (*columns)[2];
            const Column& sum = (*columns)[3];
            const bool batched = columns->size() == 5;
            // Not of a progress row's shape (the schema's own rows, say): not ours to judge.
            if (!value || seq.kind != Column::Kind::Integer || sum.kind != Column::Kind::Integer ||
                (batched && (*columns)[4].kind != Column::Kind::Text)) {
                continue;
            }
            const std::string_view batch = batched ? (*columns)[4].text : std::string_view();
            // This row names the save's id and is checked against the id it carries, not against
            // save_id, so it can be recognised before the caller knows the id. It goes into the
            // report and is never offered as progress.
            if (batched && key == save_id_key) {
                const auto id = save_id_of_row(*value, seq.number, batch, sum.number);
                if (id && report != nullptr) report->save_ids.insert(*id);
                if (!id && report != nullptr) ++report->failed;
                continue;
            }
            // Rows of earlier builds (four columns) check out only where the save has no id.
            if ((batched != (save_id != 0)) ||
                row_checksum(key, *value, seq.number, batch, save_id) != sum.number) {
                if (report != nullptr) ++report->failed;
                continue;
            }
            // Key, value and batch are all copied on the way in, so the rows found do not depend
            // on the scanned bytes.
            offer(rows, key, Found{*value, seq.number, true, std::string(batch)});
        } else if (columns->size() == 2 && accept_unchecked) {
            const auto value = as_value((*columns)[1]);
            // With no checksum to go by, the row is marked unchecked with sequence 0, and any
            // checked row for the same key replaces it.
            if (value) offer(rows, key, Found{*value, 0, false, {}});
        }
    }
}

// Page n of a file of pages of `size` bytes.
std::string_view page_in(std::string_view data, std::size_t size, std::uint64_t n) {
    // Bounding n first keeps the multiplication below from overflowing on a damaged page number. A
    // cut-off last page comes back empty: in 10000 bytes of 4096-byte pages, page 3 would need
    // 12288.
    if (n == 0 || (n - 1) > data.size() / size) return {};
    const Bytes bytes(data);
    return bytes.slice(static_cast<std::size_t>(n - 1) * size, size);
}

// The page size a sound header names, if it does.
std::optional<std::size_t> header_page_size(const Bytes& bytes) {
    // The length is given because the signature's sixteenth byte is a zero, which a plain C string
    // would drop.
    if (bytes.slice(0, 16) != std::string_view("SQLite format 3\0", 16)) return std::nullopt;
    const auto raw = bytes.big_endian(16, 2);
    if (!raw) return std::nullopt;
    // 65536 does not fit in the two-byte field, so SQLite writes it as 1.
    const std::size_t size = *raw == 1 ? 65536 : static_cast<std::size_t>(*raw);
    if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return std::nullopt;
    const auto reserved = bytes.big_endian(20, 1);
    // Reserved bytes would change how payloads are split between pages, which spilled_payload does
    // not allow for. Such a header counts as unusable, and scan_file falls back to trying every
    // size.
    if (!reserved || *reserved != 0) return std::nullopt;
    return size;
}

void scan_file(std::string_view data, bool take_unchecked, FoundRows& rows, std::int64_t save_id,
               ScanReport* report) {
    const Bytes bytes(data);
    if (const auto size = header_page_size(bytes)) {
        const PageSource pages = [&](std::uint64_t n) { return page_in(data, *size, n); };
        // A partial last page is visited as well; the bounds checks in Bytes drop just what is
        // missing. Page 1 starts with the 100-byte file header, hence the different offset.
        for (std::size_t page = 0; page * *size < bytes.size(); ++page)
            scan_leaf(bytes, page * *size, page == 0 ? 100 : 0, *size, take_unchecked, rows, pages,
                      save_id, report);
        return;
    }
    // The header is gone: any size may be the right one, and checksums tell real rows.
    for (std::size_t size = 512; size <= 65536; size *= 2) {
        const PageSource pages = [&](std::uint64_t n) { return page_in(data, size, n); };
        for (std::size_t page = 0; page * size < bytes.size(); ++page)
            scan_leaf(bytes, page * size, page == 0 ? 100 : 0, size, false, rows, pages, save_id,
                      report);
    }
}

// The WAL's frames up to its last commit that SQLite itself would replay: matching salts and an
// unbroken checksum chain.
struct WalCommits {
    // Stays 0 when the log's header does not check out; `frames` is empty then too.
    std::size_t page_size = 0;
    std::vector<std::pair<std::size_t, std::uint64_t>> frames; // page offset, page number
    std::uint64_t pages_after = 0; // the database's size in pages after the last commit
};

WalCommits committed_frames(std::string_view data) {
    WalCommits commits;
    const Bytes bytes(data);
    const auto magic = bytes.big_endian(0, 4);
    const auto page_size = bytes.big_endian(8, 4);
    if (!magic || (*magic != 0x377f0682 && *magic != 0x377f0683) || !page_size ||
        *page_size < 512 || *page_size > 65536 || (*page_size & (*page_size - 1)) != 0)
        return commits;
    // The magic's lowest bit gives the byte order of the words being summed. The header's own
    // numbers, stored checksums included, are big-endian either way.
    const bool big_endian = (*magic & 1) != 0;
    const auto word = [&](std::size_t at) -> std::uint32_t {
        const auto value = bytes.big_endian(at, 4).value_or(0);
        const auto v = static_cast<std::uint32_t>(value);
        return big_endian ? v : __builtin_bswap32(v);
    };
    // The pair is never reset: it runs on from the log's header through every frame, so a frame
    // matches only if all the bytes summed before it were right too.
    std::uint32_t s0 = 0;
    std::uint32_t s1 = 0;
    const auto add = [&](std::size_t at, std::size_t size) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            s0 += word(at + i) + s1;
            s1 += word(at + i + 4) + s0;
        }
    };
    add(0, 24);
    if (s0 != bytes.big_endian(24, 4) || s1 != bytes.big_endian(28, 4)) return commits;
    const auto salt1 = bytes.big_endian(16, 4);
    const auto salt2 = bytes.big_endian(20, 4);

    commits.page_size = static_cast<std::size_t>(*page_size);
    const std::size_t frame_size = 24 + *page_size;
    std::vector<std::pair<std::size_t, std::uint64_t>> pending;
    // The log's header takes 32 bytes and each frame 24 plus a page. With 4096-byte pages, frames
    // start at 32 and 4152, and the first page's data at 56.
    for (std::size_t at = 32; at + frame_size <= bytes.size(); at += frame_size) {
        // Other salts mean a frame left over from before the log was restarted. Scanning stops
        // here rather than skipping it, since nothing later could continue the checksum chain.
        if (bytes.big_endian(at + 8, 4) != salt1 || bytes.big_endian(at + 12, 4) != salt2) break;
        // Only the page number and the database size are summed from the frame's header, then the
        // page; the salts and the checksum itself are left out.
        add(at, 8);
        add(at + 24, *page_size);
        if (s0 != bytes.big_endian(at + 16, 4) || s1 != bytes.big_endian(at + 20, 4)) break;
        pending.emplace_back(at + 24, bytes.big_endian(at, 4).value_or(0));
        // A non-zero size marks a commit and makes all frames since the previous one count. Frames
        // still pending when the loop ends belong to an unfinished transaction and are dropped.
        if (const auto size = bytes.big_endian(at + 4, 4).value_or(0); size != 0) {
            commits.frames.insert(commits.frames.end(), pending.begin(), pending.end());
            commits.pages_after = size;
            pending.clear();
        }
    }
    return commits;
}

// A page the WAL's commits hold the last version of, else the file's own.
void scan_wal(std::string_view file, std::string_view data, bool take_unchecked, FoundRows& rows,
              std::int64_t save_id, ScanReport* report) {
    const Bytes bytes(data);
    const WalCommits commits = committed_frames(data);
    std::map<std::uint64_t, std::size_t> latest;
    // Frames are in log order, so a later version of a page overwrites the earlier offset.
    for (const auto& [offset, page_number] : commits.frames)
        latest[page_number] = offset;
    // Used to follow overflow chains, which may run through both the log and the file. It must be
    // called only when there are frames: without them page_size can be 0, and page_in divides by
    // it.
    const PageSource pages = [&](std::uint64_t n) -> std::string_view {
        if (const auto found = latest.find(n); found != latest.end())
            return bytes.slice(found->second, commits.page_size);
        return page_in(file, commits.page_size, n);
    };
    // Older versions of a page are scanned as well as the latest, so a row missing from the last
    // one can still be found; offer() chooses between versions by sequence number.
    for (const auto& [offset, page_number] : commits.frames)
        scan_leaf(bytes, offset, page_number == 1 ? 100 : 0, commits.page_size, take_unchecked,
                  rows, pages, save_id, report);
}

} // namespace

// Texts go in after their length and each part after a tag, so that moving characters between key
// and value changes the sum. The batch and the id are mixed in only when present, which leaves the
// sums of rows without them unaffected. Any change to order, widths or tags makes rows already
// stored fail their check.
std::int64_t row_checksum(std::string_view key, const ProgressValue& value, std::int64_t seq,
                          std::string_view batch, std::int64_t save_id) {
    std::uint64_t hash = fnv_offset;
    mix_number(hash, key.size(), 8);
    mix(hash, key.data(), key.size());
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        // The tag starts with a zero byte, so its length has to be given explicitly. Number and
        // text tags differ, keeping 1 and "1" apart.
        mix(hash, "\0i", 2);
        mix_number(hash, static_cast<std::uint32_t>(*number), 4);
    } else {
        const auto& text = std::get<std::string>(value);
        mix(hash, "\0t", 2);
        mix_number(hash, text.size(), 8);
        mix(hash, text.data(), text.size());
    }
    mix_number(hash, static_cast<std::uint64_t>(seq), 8);
    if (!batch.empty()) {
        mix(hash, "\0b", 2);
        mix_number(hash, batch.size(), 8);
        mix(hash, batch.data(), batch.size());
    }
    if (save_id != 0) {
        mix(hash, "\0s", 2);
        mix_number(hash, static_cast<std::uint64_t>(save_id), 8);
    }
    return static_cast<std::int64_t>(hash);
}

// Joins the keys with the byte 0x1f. keys_of_batch gives the same list back as long as no key is
// empty or contains that byte.
std::string batch_of(const std::vector<std::string>& keys) {
    std::string batch;
    for (const auto& key : keys) {
        if (!batch.empty()) batch += '\x1f';
        batch += key;
    }
    return batch;
}

std::vector<std::string> keys_of_batch(std::string_view batch) {
    std::vector<std::string> keys;
    while (!batch.empty()) {
        const auto end = batch.find('\x1f');
        keys.emplace_back(batch.substr(0, end));
        // Must come before remove_prefix: npos + 1 wraps to 0, nothing would be removed and the
        // loop would never end.
        if (end == std::string_view::npos) break;
        batch.remove_prefix(end + 1);
    }
    return keys;
}

// Reads the id as up to 16 lower-case hex digits, which just fill 64 bits: "1f" gives 1 * 16 + 15
// = 31. Zero is refused because it stands for a save without an id, and the row's checksum must
// hold with the id just read.
std::optional<std::int64_t> save_id_of_row(const ProgressValue& value, std::int64_t seq,
                                           std::string_view batch, std::int64_t sum) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr || text->empty() || text->size() > 16) return std::nullopt;
    std::uint64_t id = 0;
    for (const char c : *text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        id = id * 16 + static_cast<std::uint64_t>(digit);
    }
    const auto save_id = static_cast<std::int64_t>(id);
    if (save_id == 0 || row_checksum(save_id_key, value, seq, batch, save_id) != sum)
        return std::nullopt;
    return save_id;
}

void offer(FoundRows& rows, std::string_view key, Found found) {
    const auto existing = rows.find(key);
    if (existing == rows.end()) {
        rows.emplace(std::string(key), std::move(found));
        return;
    }
    const Found& old = existing->second;
    // A checked row beats an unchecked one; between two checked rows the higher sequence number
    // wins. On a tie, or with two unchecked rows, the first one offered stays. With 7 stored, 5 is
    // ignored and 9 replaces it.
    const bool better =
        found.checked != old.checked ? found.checked : found.checked && found.seq > old.seq;
    if (better) existing->second = std::move(found);
}

FoundRows scan_wal_frames(std::string_view file_bytes, std::string_view wal_bytes,
                          std::int64_t save_id, ScanReport* report) {
    FoundRows rows;
    // The file's bytes serve only to complete values whose overflow pages are not in the log; no
    // rows are looked for there.
    scan_wal(file_bytes, wal_bytes, false, rows, save_id, report);
    return rows;
}

FoundRows scan(std::string_view file_bytes, std::string_view wal_bytes, bool take_unchecked,
               std::int64_t save_id, ScanReport* report) {
    FoundRows rows;
    scan_file(file_bytes, take_unchecked, rows, save_id, report);
    if (!wal_bytes.empty()) scan_wal(file_bytes, wal_bytes, take_unchecked, rows, save_id, report);
    return rows;
}

} // namespace kerbside::salvage

namespace kerbside::salvage {

std::optional<std::string> with_wal(std::string_view file_bytes, std::string_view wal_bytes) {
    const WalCommits commits = committed_frames(wal_bytes);
    std::string image(file_bytes);
    if (commits.frames.empty()) return image;
    // Frames of another page size cannot be laid over this file. When the file's own header is
    // unreadable there is nothing to compare, and the log's size is used.
    if (const auto size = header_page_size(Bytes(file_bytes)); size && *size != commits.page_size)
        return std::nullopt;
    // A commit names the database's size; a file this big is no save of the game's.
    constexpr std::uint64_t page_limit = (std::uint64_t{256} << 20) / 512;
    if (commits.pages_after > page_limit) return std::nullopt;
    // This can cut as well as grow: pages past the last commit's size are dropped, and new ones
    // are zero until a frame fills them.
    image.resize(static_cast<std::size_t>(commits.pages_after) * commits.page_size, '\0');
    for (const auto& [offset, page_number] : commits.frames) {
        // An earlier commit may have written pages that a later one cut off; these lie outside the
        // image. Page numbers start at 1, so 0 has no place in it either.
        if (page_number == 0 || page_number > commits.pages_after) continue;
        // Applied in log order, so the last version of a page wins. Each frame is known to hold a
        // full page, so the replacement never shifts the bytes after it.
        image.replace(static_cast<std::size_t>(page_number - 1) * commits.page_size,
                      commits.page_size, wal_bytes.substr(offset, commits.page_size));
    }
    return image;
}

} // namespace kerbside::salvage
