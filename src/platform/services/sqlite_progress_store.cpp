// The SQLite side of the progress store: opening, checking, salvaging and writing the file.

#include "platform/services/progress_store.hpp"

#include "platform/services/progress_salvage.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kerbside {

namespace {

// Every row carries its write number (`seq`, growing with each write, so that of two versions
// of a key found after damage the later one wins) and a checksum of key, value and `seq`.
// The rows of one commit share its write number, and each of a commit of several rows names the
// others (`batch`), so that a repair can tell a whole commit from half of one. The checksum also
// covers the save's id, held in a row of its own: a row of another save never checks out here.
constexpr const char* upsert_sql =
    "INSERT INTO progress(key, value, seq, sum, batch) VALUES(?1, ?2, ?3, ?4, ?5) ON "
    "CONFLICT(key) DO UPDATE SET value = excluded.value, seq = excluded.seq, sum = excluded.sum, "
    "batch = excluded.batch";

constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY NOT NULL, value NOT NULL, seq "
    "INTEGER NOT NULL DEFAULT 0, sum INTEGER, batch TEXT NOT NULL DEFAULT '')";

// The damaged-file scan reads the whole file into memory; beyond this it reads only by SQL.
constexpr std::uintmax_t scan_size_limit = std::uintmax_t{256} << 20;

// SQLite's own checkpoint would run inside a write on the game thread (about 11 ms): it is off,
// and the keeper thread checkpoints instead, at scene changes and after this many commits.
constexpr int commits_between_checkpoints = 1000;

// Salvaging a damaged table steps over unreadable rows one rowid at a time; this bounds the
// work for a file whose rowids have huge gaps.
constexpr int salvage_probe_limit = 1 << 16;

// How long the start waits for a lock another program holds on the save before it plays on
// without saving (and tries again at scene changes).
constexpr int open_wait_ms = 2000;

struct CloseDatabase {
    void operator()(sqlite3* db) const {
        // The game's connection runs without flushes of its own (the store's thread flushes);
        // closing may fold the WAL into the file and delete it, which must not happen before
        // the file is on the disk.
        if (db != nullptr) sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : result_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return result_ == SQLITE_OK && stmt_ != nullptr; }
    int result() const { return result_; }
    sqlite3_stmt* get() const { return stmt_; }
    sqlite3_stmt* release() { return std::exchange(stmt_, nullptr); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int result_;
};

// Binds one row to the upsert's parameters.
int bind_row(sqlite3_stmt* stmt, const std::string& key, const ProgressValue& value,
             std::int64_t seq, const std::string& batch, std::int64_t save_id) {
    int result =
        sqlite3_bind_text64(stmt, 1, key.c_str(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK) return result;
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        result = sqlite3_bind_int(stmt, 2, *number);
    } else {
        const auto& text = std::get<std::string>(value);
        result =
            sqlite3_bind_text64(stmt, 2, text.c_str(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (result == SQLITE_OK) result = sqlite3_bind_int64(stmt, 3, seq);
    if (result == SQLITE_OK)
        result =
            sqlite3_bind_int64(stmt, 4, salvage::row_checksum(key, value, seq, batch, save_id));
    if (result == SQLITE_OK)
        result = sqlite3_bind_text64(stmt, 5, batch.c_str(), batch.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
    return result;
}

// The row that holds the save's id, checked with that id.
std::string save_id_text(std::int64_t save_id) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(static_cast<std::uint64_t>(save_id)));
    return text;
}

int bind_save_id(sqlite3_stmt* stmt, std::int64_t save_id) {
    return bind_row(stmt, std::string(salvage::save_id_key), save_id_text(save_id), 0, {}, save_id);
}

// A new save's id: random, never 0 (0 names the files of earlier builds).
std::int64_t new_save_id() {
    std::int64_t id = 0;
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(&id), sizeof id);
    if (id == 0) {
        id = static_cast<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                       (static_cast<std::int64_t>(getpid()) << 32));
    }
    // 31 bits: the id also goes into the file's header (its application id field).
    return (id & 0x7fffffff) | 1;
}

// Marks the file's header with the save's id: the header outlives any lost page of the table.
bool set_header_id(sqlite3* db, std::int64_t save_id, int& result) {
    const std::string sql = "PRAGMA application_id=" + std::to_string(save_id);
    Statement statement(db, sql.c_str());
    result = statement.result();
    if (!statement.ok()) return false;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return result == SQLITE_DONE;
}

bool means_busy(int result) {
    const int primary = result & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool means_damage(int result) {
    const int primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The connection's message is more precise ("no such table: progress"), but only when it is
// about this result.
std::string error_text(sqlite3* db, int result) {
    if (db != nullptr && (sqlite3_errcode(db) & 0xff) == (result & 0xff)) return sqlite3_errmsg(db);
    return sqlite3_errstr(result);
}

std::string column_string(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    return text == nullptr || size <= 0 ? std::string()
                                        : std::string(text, static_cast<std::size_t>(size));
}

std::int32_t clamp_to_int32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A stored value as the game sees it. Hand-edited files may hold anything: big or real numbers
// are held to 32 bits, blobs read as text, NULL as never written.
std::optional<ProgressValue> column_value(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return clamp_to_int32(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: {
        const double number = sqlite3_column_double(stmt, column);
        if (std::isnan(number)) return std::int32_t{0};
        if (number >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
        if (number <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(number);
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return column_string(stmt, column);
    default:
        return std::nullopt;
    }
}

// The kinds of rows a progress table holds: (key, value) of the oldest builds; (key, value,
// seq, sum) of earlier ones, checked without a save id; (key, value, seq, sum, batch), this
// build's, checked with the save's id.
enum class RowKind { Unchecked, Legacy, Ours };

const char* columns_of(RowKind kind) {
    switch (kind) {
    case RowKind::Unchecked:
        return "key, value";
    case RowKind::Legacy:
        return "key, value, seq, sum";
    case RowKind::Ours:
        break;
    }
    return "key, value, seq, sum, batch";
}

// How rows are checked: against the save's id (0: rows of earlier builds only); the ids that
// rows under the id key name are gathered in `ids`, when given, instead of being taken.
struct RowCheck {
    std::int64_t save_id = 0;
    std::set<std::int64_t>* ids = nullptr;
};

// Reads one row at columns `first` on, of the given kind; a row whose checksum does not match
// is left out. Returns false for such a row.
bool take_row(sqlite3_stmt* stmt, int first, RowKind kind, salvage::FoundRows& rows,
              const RowCheck& check) {
    if (sqlite3_column_type(stmt, first) == SQLITE_NULL) return true;
    auto value = column_value(stmt, first + 1);
    if (!value) return kind == RowKind::Unchecked;
    const std::string key = column_string(stmt, first);
    if (kind == RowKind::Unchecked) {
        salvage::offer(rows, key, salvage::Found{std::move(*value), 0, false, {}});
        return true;
    }
    if (sqlite3_column_type(stmt, first + 2) != SQLITE_INTEGER ||
        sqlite3_column_type(stmt, first + 3) != SQLITE_INTEGER) {
        return false;
    }
    const std::int64_t seq = sqlite3_column_int64(stmt, first + 2);
    const std::int64_t sum = sqlite3_column_int64(stmt, first + 3);
    const std::string batch = kind == RowKind::Ours ? column_string(stmt, first + 4) : "";
    if (kind == RowKind::Ours && key == salvage::save_id_key) {
        const auto id = salvage::save_id_of_row(*value, seq, batch, sum);
        if (id && check.ids != nullptr) check.ids->insert(*id);
        return id.has_value();
    }
    const std::int64_t save_id = kind == RowKind::Ours ? check.save_id : 0;
    if ((kind == RowKind::Ours && save_id == 0) ||
        salvage::row_checksum(key, *value, seq, batch, save_id) != sum) {
        return false;
    }
    salvage::offer(rows, key, salvage::Found{std::move(*value), seq, true, batch});
    return true;
}

// Every row of the progress table that can still be read, skipping what fails. A scan stops at
// the first unreadable page, so after a failure the rowids just past it are looked up one by
// one (a lookup beyond the bad page lands on a good one) and the scan resumes from there; the
// tail is also read backwards, in case the probing gives up first. Rows with checksums are
// taken only when they check out.
salvage::FoundRows read_what_can_be_read(sqlite3* db, const RowCheck& check) {
    salvage::FoundRows rows;
    RowKind kind = RowKind::Ours;
    const auto statement = [&](const std::string& before, const std::string& after) {
        return std::make_unique<Statement>(
            db, (before + columns_of(kind) + " FROM progress" + after).c_str());
    };
    auto range = statement("SELECT rowid, ", " WHERE rowid > ?1 ORDER BY rowid");
    if (!range->ok()) {
        kind = RowKind::Legacy;
        range = statement("SELECT rowid, ", " WHERE rowid > ?1 ORDER BY rowid");
    }
    if (!range->ok()) {
        kind = RowKind::Unchecked;
        range = statement("SELECT rowid, ", " WHERE rowid > ?1 ORDER BY rowid");
    }
    const auto point = statement("SELECT ", " WHERE rowid = ?1");
    if (!range->ok() || !point->ok()) {
        // Not a rowid table (hand-made): one plain scan is all there is.
        Statement plain(db, "SELECT key, value FROM progress");
        while (plain.ok() && sqlite3_step(plain.get()) == SQLITE_ROW)
            take_row(plain.get(), 0, RowKind::Unchecked, rows, check);
        return rows;
    }

    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    int probes = 0;
    for (;;) {
        sqlite3_reset(range->get());
        sqlite3_bind_int64(range->get(), 1, last);
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(range->get())) == SQLITE_ROW) {
            take_row(range->get(), 1, kind, rows, check);
            last = sqlite3_column_int64(range->get(), 0);
        }
        if (result == SQLITE_DONE || means_busy(result)) return rows;
        bool resumed = false;
        while (!resumed && probes < salvage_probe_limit &&
               last < std::numeric_limits<std::int64_t>::max()) {
            ++probes;
            ++last;
            sqlite3_reset(point->get());
            sqlite3_bind_int64(point->get(), 1, last);
            result = sqlite3_step(point->get());
            if (result == SQLITE_ROW) take_row(point->get(), 0, kind, rows, check);
            resumed = result == SQLITE_ROW || result == SQLITE_DONE;
        }
        if (!resumed) break;
    }
    // The probing gave up: read the tail from the other end.
    const auto backwards = statement("SELECT ", " ORDER BY rowid DESC");
    while (backwards->ok() && sqlite3_step(backwards->get()) == SQLITE_ROW) {
        take_row(backwards->get(), 0, kind, rows, check);
    }
    return rows;
}

// The save id a database names in its own rows (0: none, or more than one).
std::int64_t save_id_in(sqlite3* db) {
    std::set<std::int64_t> ids;
    Statement row(db, "SELECT key, value, seq, sum, batch FROM progress WHERE key = ?1");
    if (!row.ok()) return 0;
    sqlite3_bind_text(row.get(), 1, salvage::save_id_key.data(),
                      static_cast<int>(salvage::save_id_key.size()), SQLITE_STATIC);
    salvage::FoundRows ignored;
    while (sqlite3_step(row.get()) == SQLITE_ROW)
        take_row(row.get(), 0, RowKind::Ours, ignored, RowCheck{0, &ids});
    return ids.size() == 1 ? *ids.begin() : 0;
}

ProgressValues values_of(salvage::FoundRows rows) {
    ProgressValues values;
    for (auto& [key, found] : rows)
        values.emplace(key, std::move(found.value));
    return values;
}

std::string uri_of(const std::filesystem::path& file) {
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// Reads a file that cannot be opened for writing (read-only folder or disk). Plain read-only
// access still needs the WAL's shared-memory file; failing that, the main file is read as it
// stands.
ProgressValues read_only_copy(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return {};
    const std::string uri = uri_of(file);
    for (const std::string& name : {uri, uri + "?immutable=1"}) {
        sqlite3* raw = nullptr;
        const int result =
            sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        Database db(raw);
        if (result != SQLITE_OK) continue;
        Statement probe(db.get(), "SELECT count(*) FROM progress");
        if (!probe.ok() || sqlite3_step(probe.get()) != SQLITE_ROW) continue;
        return values_of(read_what_can_be_read(db.get(), RowCheck{save_id_in(db.get())}));
    }
    return {};
}

std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "00000000-000000";
    if (gmtime_r(&now, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Renames without ever replacing an existing file.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                       int& error) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS) return false;
    // A file system without no-replace renames: check first, the game is the only writer here.
    std::error_code exists_error;
    if (std::filesystem::exists(to, exists_error) || exists_error) {
        error = EEXIST;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

// Moves a damaged file (with its WAL, which belongs to it) out of the way. Returns the new
// name, or nothing with `reason` set.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& file,
                                                std::string& reason) {
    const std::string base = file.string() + ".damaged-" + utc_stamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::filesystem::path aside =
            attempt == 1 ? base : base + "-" + std::to_string(attempt);
        int error = 0;
        if (!rename_no_replace(file, aside, error)) {
            if (error == EEXIST) continue;
            reason = std::strerror(error);
            return std::nullopt;
        }
        // A WAL left next to the fresh file would be replayed into it.
        std::error_code ignored;
        const std::filesystem::path wal = file.string() + "-wal";
        if (std::filesystem::exists(wal, ignored) &&
            !rename_no_replace(wal, aside.string() + "-wal", error)) {
            std::filesystem::remove(wal, ignored);
        }
        std::filesystem::remove(file.string() + "-shm", ignored);
        return aside;
    }
    reason = "too many kept-aside files with the same time";
    return std::nullopt;
}

bool run(sqlite3* db, const char* sql, int& result) {
    Statement statement(db, sql);
    result = statement.result();
    if (!statement.ok()) return false;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return result == SQLITE_DONE;
}

// Flushes a file (or a folder's entries, after a rename) to the disk.
bool sync_path(const std::filesystem::path& path, bool folder) {
    const int fd = ::open(path.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

void sync_folder_of(const std::filesystem::path& file) {
    sync_path(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."), true);
}

// Writes `values` into a new, complete progress file at `path` (replacing any file there) and
// flushes it to the disk. The file holds no journal afterwards: it stands on its own.
bool build_file(const std::filesystem::path& path, const ProgressValues& values, std::int64_t seq,
                std::int64_t save_id, std::string& reason) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix, ignored);
    sqlite3* raw = nullptr;
    int result =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(raw);
    const auto fail = [&](const std::string& what) {
        reason = what + " " + path.string() + " (" + error_text(db.get(), result) + ")";
        db.reset();
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(path.string() + "-journal", ignored);
        return false;
    };
    if (result != SQLITE_OK) return fail("cannot create");
    if (!run(raw, "PRAGMA synchronous=FULL", result) || !run(raw, create_table_sql, result) ||
        !run(raw, "BEGIN", result)) {
        return fail("cannot write");
    }
    Statement insert(raw, upsert_sql);
    if (!insert.ok()) {
        result = insert.result();
        return fail("cannot write");
    }
    for (const auto& [key, value] : values) {
        sqlite3_reset(insert.get());
        result = bind_row(insert.get(), key, value, seq, {}, save_id);
        if (result == SQLITE_OK) result = sqlite3_step(insert.get());
        if (result != SQLITE_DONE) return fail("cannot write");
    }
    sqlite3_reset(insert.get());
    result = bind_save_id(insert.get(), save_id);
    if (result == SQLITE_OK) result = sqlite3_step(insert.get());
    if (result != SQLITE_DONE) return fail("cannot write");
    sqlite3_reset(insert.get());
    if (!set_header_id(raw, save_id, result) || !run(raw, "COMMIT", result))
        return fail("cannot write");
    sqlite3_finalize(insert.release());
    result = sqlite3_close(db.release());
    if (result != SQLITE_OK) return fail("cannot close");
    if (!sync_path(path, false)) {
        reason = "cannot flush " + path.string() + " (" + std::strerror(errno) + ")";
        std::filesystem::remove(path, ignored);
        return false;
    }
    return true;
}

std::filesystem::path good_copy_of(const std::filesystem::path& file) {
    return file.string() + ".good";
}

// The keys a stand-alone progress file holds (none when it cannot be read).
std::set<std::string> keys_of_copy(const std::filesystem::path& copy) {
    std::set<std::string> keys;
    std::error_code error;
    if (!std::filesystem::is_regular_file(copy, error)) return keys;
    sqlite3* raw = nullptr;
    const std::string uri = uri_of(copy) + "?immutable=1";
    sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Database db(raw);
    Statement rows(raw, "SELECT key FROM progress");
    while (rows.ok() && sqlite3_step(rows.get()) == SQLITE_ROW)
        keys.insert(column_string(rows.get(), 0));
    return keys;
}

// Copies the database `source`, as committed, into the last good copy of `file`: built with
// SQLite's backup under a temporary name, checked, flushed to the disk, then renamed over the
// old copy, so that a kill leaves the old copy or the new one.
bool write_good_copy(sqlite3* source, const std::filesystem::path& file) {
    const std::filesystem::path good_copy = good_copy_of(file);
    const std::filesystem::path building_copy = good_copy.string() + ".tmp";
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(building_copy.string() + suffix, ignored);
    sqlite3* raw = nullptr;
    int result = sqlite3_open_v2(building_copy.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database target(raw);
    bool made = result == SQLITE_OK;
    if (made) {
        sqlite3_backup* backup = sqlite3_backup_init(raw, "main", source, "main");
        made = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        made = sqlite3_backup_finish(backup) == SQLITE_OK && made;
    }
    // The copy stands alone (no WAL) and must read back whole before it replaces the old.
    made = made && run(raw, "PRAGMA journal_mode=DELETE", result);
    if (made) {
        Statement check(raw, "PRAGMA quick_check");
        made = check.ok() && sqlite3_step(check.get()) == SQLITE_ROW &&
               column_string(check.get(), 0) == "ok";
    }
    if (made) {
        Statement rows(raw, "SELECT key, value, seq, sum, batch FROM progress");
        salvage::FoundRows found;
        const RowCheck check{save_id_in(raw)};
        made = check.save_id != 0;
        while (made && rows.ok() && (result = sqlite3_step(rows.get())) == SQLITE_ROW)
            made = take_row(rows.get(), 0, RowKind::Ours, found, check);
        made = made && rows.ok() && result == SQLITE_DONE;
    }
    made = sqlite3_close(target.release()) == SQLITE_OK && made;
    // The game never deletes a value: a state without a key of the last copy's is not a later
    // state of this save (an emptied or replaced file), and the copy is what may bring it back.
    if (made) {
        const auto kept = keys_of_copy(good_copy);
        const auto now = keys_of_copy(building_copy);
        made = std::includes(now.begin(), now.end(), kept.begin(), kept.end());
    }
    made = made && sync_path(building_copy, false) &&
           std::rename(building_copy.c_str(), good_copy.c_str()) == 0;
    if (!made) {
        std::filesystem::remove(building_copy, ignored);
        return false;
    }
    sync_folder_of(file);
    return true;
}

// The store's work that may take milliseconds (the WAL checkpoint with its fsyncs, the last good
// copy), done on a thread of its own so that no frame waits for it. It opens its own connection
// for each piece of work (SQLite connections are not shared between threads here) and never
// touches the game thread's. Requests made while it works are merged into one.
class Keeper {
public:
    Keeper() = default;
    ~Keeper() { stop(); }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Asks for a checkpoint of `file` (always the same one), and with `copy` a last good copy
    // that holds at least the commits up to write number `seq`. The work starts a little later
    // (a scene's first frames write its start-up values, which the disk flushes of the work
    // would slow down), and requests made meanwhile are merged. Never waits for a lock: a
    // wake-up lost to a race is caught by the thread's timed wait.
    void post(const std::filesystem::path& file, bool copy, std::int64_t seq) {
        start(file);
        std::int64_t wanted_seq = seq_.load();
        while (wanted_seq < seq && !seq_.compare_exchange_weak(wanted_seq, seq)) {
        }
        if (copy) copy_.store(true);
        if (!wanted_.load()) due_.store(ticks() + delay_ticks);
        wanted_.store(true);
        wake_.notify_one();
    }

    // Told after every commit: the WAL is flushed to the disk within a quarter of a second, so
    // that a power cut takes at most the last moments of play. The commit itself (on the game
    // thread) only writes into the WAL, which a kill of the process never loses. No wake-up:
    // the thread looks at least every 50 ms.
    void committed(const std::filesystem::path& file) {
        start(file);
        if (!unsynced_.exchange(true)) sync_due_.store(ticks() + sync_delay_ticks);
    }

    // Does at once what was asked for so far, and waits until it is done.
    void settle() {
        due_.store(0);
        wake_.notify_one();
        std::unique_lock lock(mutex_);
        while (thread_.joinable() && (wanted_.load() || busy_.load()))
            idle_.wait_for(lock, std::chrono::milliseconds(5));
    }

    void stop() {
        due_.store(0);
        stopping_.store(true);
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    // The write number the last good copy was made at (0: none by this run).
    std::int64_t copied_seq() const { return copied_seq_.load(); }
    void set_copied_seq(std::int64_t seq) { copied_seq_.store(seq); }

private:
    void start(const std::filesystem::path& file) {
        if (thread_.joinable()) return;
        file_ = file;
        thread_ = std::thread([this] { work(); });
    }

    bool sync_is_due() const { return unsynced_.load() && ticks() >= sync_due_.load(); }

    void work() {
        // Below the game thread, so that waking it up never takes the game thread's turn.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] {
                return stopping_.load() || (wanted_.load() && ticks() >= due_.load()) ||
                       sync_is_due();
            });
            // Busy before the request is taken, so that settle() never sees neither.
            busy_.store(true);
            if (sync_is_due() || (stopping_.load() && unsynced_.load())) {
                // Cleared first: a commit made during the flush asks for the next one.
                unsynced_.store(false);
                lock.unlock();
                if (!sync_wal(file_) && !stopping_.load()) committed(file_);
                lock.lock();
            }
            if (wanted_.load() && ticks() < due_.load() && !stopping_.load()) {
                busy_.store(false);
                idle_.notify_all();
                continue;
            }
            if (!wanted_.exchange(false)) {
                busy_.store(false);
                idle_.notify_all();
                // What is asked for is done before the thread ends, so that exit waits for it.
                if (stopping_.load()) return;
                continue;
            }
            const std::int64_t seq = seq_.load();
            const bool copy = copy_.exchange(false) && copied_seq_.load() < seq;
            lock.unlock();
            const bool copied = checkpoint_and_copy(file_, copy);
            if (copied && copied_seq_.load() < seq) copied_seq_.store(seq);
            lock.lock();
            busy_.store(false);
            idle_.notify_all();
        }
    }

    // A connection of this thread's own to the save, with the WAL found: a connection finds it
    // only when it first reads, and before that neither a flush nor a checkpoint reaches it.
    // It never folds the WAL in when it closes, so it cannot delete the WAL from under the game
    // thread's connection. Empty when it could not be had (tried again shortly).
    static Database side_connection(const std::filesystem::path& file) {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(raw);
            return nullptr;
        }
        Database db(raw);
        sqlite3_busy_timeout(raw, 100);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        int result = SQLITE_OK;
        if (!run(raw, "PRAGMA schema_version", result)) return nullptr;
        return db;
    }

    // Flushes the WAL to the disk through a connection of this thread's own (SQLite hands out
    // the file it reads the WAL through), so that the game thread's connection never waits for
    // the disk. False when it could not be done (tried again shortly).
    static bool sync_wal(const std::filesystem::path& file) {
        Database db = side_connection(file);
        if (!db) return false;
        sqlite3* raw = db.get();
        sqlite3_file* wal = nullptr;
        if (sqlite3_file_control(raw, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK ||
            wal == nullptr || wal->pMethods == nullptr) {
            return true; // no WAL: every commit is in the file, which checkpoints flush
        }
        return wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL) == SQLITE_OK;
    }

    // A failed checkpoint loses nothing (the commits stay in the WAL, to be folded in next time)
    // and a failed copy leaves the last one: neither is worth telling the player.
    static bool checkpoint_and_copy(const std::filesystem::path& file, bool copy) {
        Database db = side_connection(file);
        if (!db) return false;
        sqlite3* raw = db.get();
        sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return copy && write_good_copy(raw, file);
    }

    static std::int64_t ticks() {
        return std::chrono::steady_clock::now().time_since_epoch().count();
    }
    static constexpr std::int64_t delay_ticks =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1))
            .count();
    static constexpr std::int64_t sync_delay_ticks =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(250))
            .count();

    std::mutex mutex_; // only for the waits
    std::condition_variable wake_, idle_;
    std::thread thread_;
    std::filesystem::path file_;
    std::atomic<bool> wanted_{false}, copy_{false}, busy_{false}, stopping_{false};
    std::atomic<bool> unsynced_{false};
    std::atomic<std::int64_t> seq_{0}, copied_seq_{0}, due_{0}, sync_due_{0};
};

// Ok: sound and open. Damaged: to be salvaged and repaired. Unavailable: cannot be opened for
// writing now (a full disk, a lock, permissions), tried again later. ForeignWal: the file is
// sound but its WAL does not belong to it; the WAL is to be moved aside.
enum class Health { Ok, Damaged, Unavailable, ForeignWal };

struct Attached {
    Health health = Health::Unavailable;
    std::string reason;
    Database db;
    ProgressValues values;
    std::int64_t last_seq = 0;
    bool loaded = false;
    // Rows without checksums are the game's own only in a file of an older build; in another
    // program's database they are not. Unknown when the schema could not be read.
    bool unchecked_rows_are_ours = true;
    // The id the save's rows are checked with (0: a file of an earlier build).
    std::int64_t save_id = 0;
};

// Older files have no write numbers and checksums; they are given them at open.
// Older files have no write numbers and checksums (Unchecked) or no batches and save id
// (Legacy); they are brought up to date at open.
enum class Schema { Empty, Unchecked, Legacy, Ours, Foreign };

std::optional<Schema> read_schema(sqlite3* db, int& result) {
    Statement tables(
        db, "SELECT count(*), count(CASE WHEN name = 'progress' THEN 1 END) FROM sqlite_master "
            "WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (!tables.ok()) {
        result = tables.result();
        return std::nullopt;
    }
    result = sqlite3_step(tables.get());
    if (result != SQLITE_ROW) return std::nullopt;
    const auto table_count = sqlite3_column_int64(tables.get(), 0);
    const bool has_progress = sqlite3_column_int64(tables.get(), 1) > 0;
    if (table_count == 0) return Schema::Empty;
    if (!has_progress) return Schema::Foreign;

    Statement columns(db, "SELECT name, pk FROM pragma_table_info('progress') ORDER BY cid");
    if (!columns.ok()) {
        result = columns.result();
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::int64_t>> found;
    while ((result = sqlite3_step(columns.get())) == SQLITE_ROW) {
        found.emplace_back(column_string(columns.get(), 0), sqlite3_column_int64(columns.get(), 1));
    }
    if (result != SQLITE_DONE) return std::nullopt;
    const std::vector<std::pair<std::string, std::int64_t>> unchecked = {{"key", 1}, {"value", 0}};
    const std::vector<std::pair<std::string, std::int64_t>> legacy = {
        {"key", 1}, {"value", 0}, {"seq", 0}, {"sum", 0}};
    auto ours = legacy;
    ours.emplace_back("batch", 0);
    if (found == unchecked) return Schema::Unchecked;
    if (found == legacy) return Schema::Legacy;
    return found == ours ? Schema::Ours : Schema::Foreign;
}

// Gives a file of an older build what this build's rows carry (write numbers, batches, checksums
// with the save's id, the id's own row), in one transaction.
bool bring_up_to_date(sqlite3* db, Schema schema, const salvage::FoundRows& rows,
                      std::int64_t save_id, int& result) {
    if (!run(db, "BEGIN IMMEDIATE", result)) return false;
    const auto give_up = [&] {
        int ignored = SQLITE_OK;
        run(db, "ROLLBACK", ignored);
        return false;
    };
    if (schema == Schema::Unchecked &&
        (!run(db, "ALTER TABLE progress ADD COLUMN seq INTEGER NOT NULL DEFAULT 0", result) ||
         !run(db, "ALTER TABLE progress ADD COLUMN sum INTEGER", result))) {
        return give_up();
    }
    if (schema != Schema::Empty &&
        !run(db, "ALTER TABLE progress ADD COLUMN batch TEXT NOT NULL DEFAULT ''", result)) {
        return give_up();
    }
    if (schema == Schema::Empty && !run(db, create_table_sql, result)) return give_up();
    Statement update(db, upsert_sql);
    if (!update.ok()) {
        result = update.result();
        return give_up();
    }
    for (const auto& [key, found] : rows) {
        sqlite3_reset(update.get());
        result = bind_row(update.get(), key, found.value, found.seq, {}, save_id);
        if (result == SQLITE_OK) result = sqlite3_step(update.get());
        if (result != SQLITE_DONE) return give_up();
    }
    sqlite3_reset(update.get());
    result = bind_save_id(update.get(), save_id);
    if (result == SQLITE_OK) result = sqlite3_step(update.get());
    if (result != SQLITE_DONE) return give_up();
    sqlite3_reset(update.get());
    // Rows the game cannot read (NULL keys or values of a hand edit) have no place any more.
    if (!run(db, "DELETE FROM progress WHERE sum IS NULL", result) ||
        !set_header_id(db, save_id, result) || !run(db, "COMMIT", result)) {
        return give_up();
    }
    // The id is the save's from now on: into the file itself at once, so that a WAL never
    // holds it alone (nor rows of the older kind beside it).
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return true;
}

// The bytes of a regular file, or nothing when it is missing, not a file or too big to scan.
std::string bytes_of(const std::filesystem::path& name) {
    std::error_code error;
    const auto size = std::filesystem::file_size(name, error);
    if (error || size > scan_size_limit || !std::filesystem::is_regular_file(name, error))
        return {};
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uintmax_t size_of(const std::filesystem::path& name) {
    std::error_code error;
    const auto size = std::filesystem::file_size(name, error);
    return error ? 0 : size;
}

// A WAL holding at least one frame (its header alone is 32 bytes).
bool wal_has_frames(const std::filesystem::path& file) {
    return size_of(file.string() + "-wal") > 32;
}

// A header SQLite would refuse, or open read-only for good, although the file is otherwise
// one of its own: a file format of some later version, which this game never writes. That is
// damage, not a disk that refuses the file.
std::optional<std::string> header_fault(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[100] = {};
    if (!in.read(header, sizeof header)) return std::nullopt;
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return std::nullopt;
    const auto byte = [&](int at) { return static_cast<unsigned char>(header[at]); };
    const std::uint32_t schema_format = (std::uint32_t{byte(44)} << 24) |
                                        (std::uint32_t{byte(45)} << 16) |
                                        (std::uint32_t{byte(46)} << 8) | byte(47);
    if (byte(18) < 1 || byte(18) > 2 || byte(19) < 1 || byte(19) > 2 || schema_format > 4)
        return "its header names a file format this game cannot read";
    return std::nullopt;
}

// The checked rows of a database image (a file's bytes, perhaps with its WAL laid over them)
// when the image is a sound progress file; nothing otherwise. Read in memory: no lock of the
// file's can refuse it.
// `save_id`: the id the rows are checked with; none: the image's own.
std::optional<salvage::FoundRows> rows_of_image(std::string bytes,
                                                std::optional<std::int64_t> save_id) {
    if (bytes.size() < 512) return std::nullopt;
    // An in-memory database has no WAL: the copy is marked as a file with a rollback journal.
    bytes[18] = 1;
    bytes[19] = 1;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(raw);
        return std::nullopt;
    }
    Database db(raw);
    const auto size = static_cast<sqlite3_int64>(bytes.size());
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (image == nullptr) return std::nullopt;
    std::memcpy(image, bytes.data(), bytes.size());
    if (sqlite3_deserialize(raw, "main", image, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
        SQLITE_OK) {
        return std::nullopt;
    }
    Statement check(raw, "PRAGMA quick_check");
    if (!check.ok() || sqlite3_step(check.get()) != SQLITE_ROW ||
        column_string(check.get(), 0) != "ok") {
        return std::nullopt;
    }
    salvage::FoundRows rows =
        read_what_can_be_read(raw, RowCheck{save_id.value_or(save_id_in(raw))});
    for (const auto& [key, found] : rows)
        if (!found.checked) return std::nullopt;
    return rows;
}

// The save id an image names in its own rows (0: none).
std::int64_t save_id_of_image(std::string bytes) {
    if (bytes.size() < 512) return 0;
    bytes[18] = 1;
    bytes[19] = 1;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(raw);
        return 0;
    }
    Database db(raw);
    const auto size = static_cast<sqlite3_int64>(bytes.size());
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (image == nullptr) return 0;
    std::memcpy(image, bytes.data(), bytes.size());
    if (sqlite3_deserialize(raw, "main", image, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
        SQLITE_OK) {
        return 0;
    }
    return save_id_in(raw);
}

// The rows of a stand-alone progress file (the last good copy), checked with its own id.
salvage::FoundRows rows_of_copy(const std::filesystem::path& copy) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(copy, error)) return {};
    sqlite3* raw = nullptr;
    const std::string uri = uri_of(copy) + "?immutable=1";
    sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Database db(raw);
    return read_what_can_be_read(raw, RowCheck{save_id_in(raw)});
}

std::int64_t save_id_of_copy(const std::filesystem::path& copy) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(copy, error)) return 0;
    sqlite3* raw = nullptr;
    const std::string uri = uri_of(copy) + "?immutable=1";
    sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Database db(raw);
    return save_id_in(raw);
}

// The save's id, from the save itself and never from its WAL (which may be another save's):
// the main file's header, else its own row, else the one its pages still hold, else the last good
// copy's; only for a save whose id never left its WAL, the WAL's. 0 for a file of an earlier build.
std::int64_t save_id_of(const std::filesystem::path& file) {
    const std::string main = bytes_of(file);
    if (main.size() >= 100 && main.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0) {
        const auto byte = [&](int at) {
            return std::uint32_t{static_cast<unsigned char>(main[at])};
        };
        const std::uint32_t id = (byte(68) << 24) | (byte(69) << 16) | (byte(70) << 8) | byte(71);
        if (id != 0) return id;
    }
    if (const auto id = save_id_of_image(main); id != 0) return id;
    salvage::ScanReport report;
    salvage::scan(main, {}, false, 0, &report);
    if (report.save_ids.size() == 1) return *report.save_ids.begin();
    if (const auto id = save_id_of_copy(good_copy_of(file)); id != 0) return id;
    if (auto image = salvage::with_wal(main, bytes_of(file.string() + "-wal")))
        return save_id_of_image(std::move(*image));
    return 0;
}

// The main file on its own, without its WAL.
std::optional<salvage::FoundRows> rows_without_wal(const std::filesystem::path& file,
                                                   std::int64_t save_id) {
    return rows_of_image(bytes_of(file), save_id);
}

// The main file with its WAL's commits, as SQLite would read it.
std::optional<salvage::FoundRows> rows_with_wal(const std::filesystem::path& file,
                                                std::int64_t save_id) {
    auto image = salvage::with_wal(bytes_of(file), bytes_of(file.string() + "-wal"));
    if (!image) return std::nullopt;
    return rows_of_image(std::move(*image), save_id);
}

// Whether the WAL beside the main file belongs to it. Its rows must be this save's (their
// checksums hold the save's id), and the game never deletes a value while a WAL only holds
// later writes than the file: after its frames every value of the file is still there, written
// as late or later. A WAL of another save, or an earlier one of this save (copied in, or left
// by a file put back), takes values away or back and is never to be replayed into this one.
// When the file is damaged, what its pages and the last good copy still hold is the measure.
// Everything is read from the files' bytes, not through SQLite's locks: a lock another program
// holds says nothing about the WAL.
bool wal_belongs(const std::filesystem::path& file, std::int64_t save_id) {
    if (!wal_has_frames(file)) return true;
    const std::string main = bytes_of(file);
    const std::string wal = bytes_of(file.string() + "-wal");
    salvage::ScanReport report;
    const salvage::FoundRows in_wal = salvage::scan_wal_frames(main, wal, save_id, &report);
    if (report.failed > 0) return false;
    for (const std::int64_t id : report.save_ids)
        if (id != save_id) return false;
    const auto alone = rows_without_wal(file, save_id);
    if (alone) {
        const auto after = rows_with_wal(file, save_id);
        if (!after) return true; // the two together are damaged: the salvage weighs them
        for (const auto& [key, found] : *alone) {
            const auto now = after->find(key);
            if (now == after->end() || !now->second.checked || now->second.seq < found.seq)
                return false;
        }
        return true;
    }
    const auto older_than = [&](const salvage::FoundRows& measure) {
        for (const auto& [key, found] : in_wal) {
            const auto there = measure.find(key);
            if (there != measure.end() && there->second.checked && there->second.seq > found.seq)
                return true;
        }
        return false;
    };
    if (older_than(salvage::scan(main, {}, false, save_id))) return false;
    return !(save_id_of_copy(good_copy_of(file)) == save_id &&
             older_than(rows_of_copy(good_copy_of(file))));
}

// Opens the file for reading and writing and checks that it is a sound progress file. A lock
// another program holds is waited for up to `wait_ms`; past that the file is Unavailable (busy
// is no damage) and the values are read from the bytes of the file and its WAL.
Attached attach(const std::filesystem::path& file, int wait_ms = 100) {
    Attached attached;
    // SQLite takes an empty file for a new database and deletes a WAL beside it: the save's
    // latest values would go with it.
    std::error_code error;
    const bool file_there = std::filesystem::exists(file, error);
    if ((!file_there || size_of(file) == 0) && wal_has_frames(file)) {
        attached.health = Health::Damaged;
        attached.reason = file_there ? "the file is empty but its WAL is not"
                                     : "the file is missing but its WAL is not";
        return attached;
    }
    if (auto fault = header_fault(file)) {
        attached.health = Health::Damaged;
        attached.reason = std::move(*fault);
        return attached;
    }
    sqlite3* raw = nullptr;
    int result =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    attached.db.reset(raw);
    const auto fail = [&](int code, const std::string& what) {
        if (means_damage(code)) {
            attached.health = Health::Damaged;
            attached.reason = error_text(attached.db.get(), code);
        } else {
            attached.health = Health::Unavailable;
            attached.reason = what + " (" + error_text(attached.db.get(), code) + ")";
            if (means_busy(code)) {
                attached.reason = file.string() + " is in use by another program (" +
                                  error_text(attached.db.get(), code) + ")";
                if (auto rows = rows_with_wal(file, attached.save_id)) {
                    attached.values = values_of(std::move(*rows));
                    attached.loaded = true;
                }
            }
            attached.db.reset();
        }
        return std::move(attached);
    };
    if (result != SQLITE_OK) return fail(result, "cannot open " + file.string());
    sqlite3_busy_timeout(raw, wait_ms);
    attached.save_id = save_id_of(file);

    if (!wal_belongs(file, attached.save_id)) {
        // Closing would otherwise copy the WAL's pages into the file.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        attached.db.reset();
        attached.health = Health::ForeignWal;
        attached.reason = "its WAL takes values away or back";
        return attached;
    }

    {
        Statement check(raw, "PRAGMA quick_check");
        if (!check.ok()) return fail(check.result(), "cannot open " + file.string());
        result = sqlite3_step(check.get());
        if (result != SQLITE_ROW) return fail(result, "cannot open " + file.string());
        if (column_string(check.get(), 0) != "ok") {
            attached.health = Health::Damaged;
            attached.reason = "the file's integrity check failed";
            return attached;
        }
    }

    const auto schema = read_schema(raw, result);
    if (!schema) return fail(result, "cannot open " + file.string());
    attached.unchecked_rows_are_ours = *schema == Schema::Unchecked;
    if (*schema == Schema::Foreign) {
        attached.health = Health::Damaged;
        attached.reason = "it does not hold the game's progress table";
        return attached;
    }
    salvage::FoundRows found;
    if (*schema != Schema::Empty) {
        const RowKind kind = *schema == Schema::Ours     ? RowKind::Ours
                             : *schema == Schema::Legacy ? RowKind::Legacy
                                                         : RowKind::Unchecked;
        const std::string select = std::string("SELECT ") + columns_of(kind) + " FROM progress";
        Statement rows(raw, select.c_str());
        if (!rows.ok()) return fail(rows.result(), "cannot open " + file.string());
        int failed = 0;
        const RowCheck check{kind == RowKind::Ours ? attached.save_id : 0};
        while ((result = sqlite3_step(rows.get())) == SQLITE_ROW) {
            if (!take_row(rows.get(), 0, kind, found, check)) ++failed;
        }
        if (result != SQLITE_DONE) return fail(result, "cannot open " + file.string());
        if (kind == RowKind::Ours && attached.save_id == 0) {
            attached.health = Health::Damaged;
            attached.reason = "the save's id cannot be read";
            return attached;
        }
        if (failed > 0) {
            attached.health = Health::Damaged;
            attached.reason = std::to_string(failed) +
                              (failed == 1 ? " stored value fails" : " stored values fail") +
                              " its check";
            return attached;
        }
        for (const auto& entry : found)
            attached.last_seq = std::max(attached.last_seq, entry.second.seq);
        attached.values = values_of(found);
    }
    attached.loaded = true;
    // SQLite quietly opens a file it may not write read-only; say so now rather than at the
    // first write.
    if (sqlite3_db_readonly(raw, "main") == 1)
        return fail(SQLITE_READONLY, "cannot write " + file.string());

    // The game thread never waits for the disk: its commits only write into the WAL (which a
    // kill never loses), and the store's own thread flushes the WAL behind them and does every
    // checkpoint. With any other setting SQLite would flush the WAL on the game thread each
    // time it starts the WAL afresh after a checkpoint (milliseconds inside one frame).
    // (A new or older file is brought up to date first, flushed: it is the ground the WAL's
    // commits stand on.)
    if (!run(raw, "PRAGMA journal_mode=WAL", result) ||
        !run(raw, "PRAGMA wal_autocheckpoint=0", result)) {
        return fail(result, "cannot set up " + file.string());
    }
    if (*schema != Schema::Ours) {
        attached.save_id = new_save_id();
        if (!bring_up_to_date(raw, *schema, found, attached.save_id, result))
            return fail(result, "cannot update " + file.string());
    }
    if (!run(raw, "PRAGMA synchronous=OFF", result))
        return fail(result, "cannot set up " + file.string());
    // From here on the game thread writes: a frame never waits long for a lock.
    sqlite3_busy_timeout(raw, 100);
    attached.health = Health::Ok;
    return attached;
}

} // namespace

struct SqliteProgressStore::Impl {
    std::filesystem::path file;
    MemoryProgressStore copy;
    Database db; // empty: going on with the in-memory copy only
    sqlite3_stmt* upsert = nullptr;
    // Keys whose value in memory is not yet in the file: held back by a group, or refused by
    // the disk.
    std::set<std::string, std::less<>> unsaved;
    struct Undo {
        std::optional<ProgressValue> before;
        bool was_unsaved = false;
    };
    std::map<std::string, Undo, std::less<>> group_undo;
    std::vector<std::string> notices;
    bool told_unsaved = false;
    CommitObserver observer;
    std::int64_t next_seq = 1;
    std::int64_t save_id = 0;
    int commits_since_checkpoint = 0;
    Keeper keeper;

    ~Impl() {
        // A normal exit is one more chance for what the disk refused before, and a quiet moment
        // for the last good copy. The keeper finishes first: the copy is made after its work.
        flush(true);
        keeper.stop();
        make_good_copy();
        sqlite3_finalize(upsert);
        db.reset();
        if (folder_lock >= 0) close(folder_lock);
    }

    // One game at a time on a save: the store holds a lock on the save's folder for as long as
    // it is open. A second game on the same folder would read values the first one changes
    // after, and write them back over its (a price taken twice, a car lost).
    int folder_lock = -1;
    bool held_elsewhere = false;

    // True when this store holds the folder's lock, or no lock can be had at all (a file
    // system without locks: the game plays on as before). False when another game holds it.
    bool lock_folder() {
        if (folder_lock >= 0) return true;
        const auto folder = file.has_parent_path() ? file.parent_path() : ".";
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return true;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            folder_lock = fd;
            return true;
        }
        const int error = errno;
        close(fd);
        return error != EWOULDBLOCK;
    }

    // Another game has the save: its values are read from the files' bytes (no lock of
    // SQLite's is taken, nothing is moved or written), and nothing is saved.
    void leave_to_the_other_game() {
        held_elsewhere = true;
        if (auto rows = rows_with_wal(file, save_id_of(file))) take(values_of(std::move(*rows)));
        cannot_save((file.has_parent_path() ? file.parent_path() : ".").string() +
                    " is in use by another copy of the game");
    }

    // The WAL is folded into the file on the keeper's thread: at scene changes with a last good
    // copy, and every so many commits without one (a long drive with no scene change).
    void checkpoint_later(bool with_copy) {
        if (!db) return;
        commits_since_checkpoint = 0;
        keeper.post(file, with_copy, next_seq);
    }

    void committed() {
        keeper.committed(file);
        if (++commits_since_checkpoint >= commits_between_checkpoints) checkpoint_later(false);
    }

    void cannot_save(const std::string& reason) {
        if (told_unsaved) return;
        told_unsaved = true;
        notices.push_back("progress could not be saved: " + reason);
    }

    void go_on_in_memory(const std::string& reason) {
        sqlite3_finalize(upsert);
        upsert = nullptr;
        db.reset();
        cannot_save(reason);
    }

    bool use(Attached& attached) {
        sqlite3_stmt* prepared = nullptr;
        const int result = sqlite3_prepare_v3(attached.db.get(), upsert_sql, -1,
                                              SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        if (result != SQLITE_OK) {
            go_on_in_memory("cannot set up " + file.string() + " (" +
                            error_text(attached.db.get(), result) + ")");
            return false;
        }
        db = std::move(attached.db);
        upsert = prepared;
        save_id = attached.save_id;
        return true;
    }

    // One row of the commit numbered `next_seq`; `batch` names the commit's keys when there
    // are several.
    bool write_row(const std::string& key, const std::string& batch, std::string& reason) {
        const auto found = copy.values().find(key);
        if (found == copy.values().end()) return true;
        sqlite3_reset(upsert);
        int result = bind_row(upsert, key, found->second, next_seq, batch, save_id);
        if (result == SQLITE_OK) result = sqlite3_step(upsert);
        sqlite3_reset(upsert);
        if (result == SQLITE_DONE) return true;
        reason = error_text(db.get(), result);
        return false;
    }

    // Writes every value not yet in the file, all in one transaction, so that the keys of one
    // game action (a group, or a group that failed before) reach the file together or not at
    // all. What fails stays unsaved, to try again at the next write or scene change.
    void flush(bool reopen_now = false) {
        if (!db) try_reopen(reopen_now);
        if (!db || unsaved.empty()) return;
        ProgressValues rows;
        if (observer) {
            for (const auto& key : unsaved) {
                if (const auto found = copy.values().find(key); found != copy.values().end())
                    rows.emplace(key, found->second);
            }
            observer(CommitStage::Writing, rows);
        }
        std::string reason;
        if (unsaved.size() == 1) {
            if (write_row(*unsaved.begin(), {}, reason)) {
                ++next_seq;
                unsaved.clear();
                committed();
                if (observer) observer(CommitStage::Committed, rows);
            } else {
                cannot_save(reason);
            }
            return;
        }
        int result = SQLITE_OK;
        if (!run(db.get(), "BEGIN IMMEDIATE", result)) {
            cannot_save(error_text(db.get(), result));
            return;
        }
        bool written = true;
        std::vector<std::string> keys;
        for (const auto& key : unsaved)
            if (copy.values().count(key) != 0) keys.push_back(key);
        const std::string batch = keys.size() > 1 ? salvage::batch_of(keys) : std::string();
        for (const auto& key : unsaved) {
            if (!write_row(key, batch, reason)) {
                written = false;
                break;
            }
        }
        if (written && observer) observer(CommitStage::Unfinished, rows);
        if (written && !run(db.get(), "COMMIT", result)) {
            written = false;
            reason = error_text(db.get(), result);
        }
        if (!written) {
            // Some failures end the transaction by themselves; roll back only what is open.
            if (sqlite3_get_autocommit(db.get()) == 0) run(db.get(), "ROLLBACK", result);
            cannot_save(reason);
            return;
        }
        ++next_seq;
        unsaved.clear();
        committed();
        if (observer) observer(CommitStage::Committed, rows);
    }

    // A value changed in memory; outside a group it goes to the file at once.
    void changed(std::string_view key, bool grouped) {
        unsaved.emplace(key);
        if (!grouped) flush();
    }

    // Before the first change of a key in a group: what to put back if the group is cancelled.
    void remember(std::string_view key) {
        if (group_undo.find(key) != group_undo.end()) return;
        Undo undo;
        if (const auto found = copy.values().find(key); found != copy.values().end())
            undo.before = found->second;
        undo.was_unsaved = unsaved.find(key) != unsaved.end();
        group_undo.emplace(std::string(key), std::move(undo));
    }

    void cancel_group() {
        for (auto& [key, undo] : group_undo) {
            if (undo.before) {
                copy.set(key, std::move(*undo.before));
            } else {
                copy.erase(key);
            }
            if (!undo.was_unsaved) unsaved.erase(key);
        }
        group_undo.clear();
    }

    std::filesystem::path good_copy() const { return good_copy_of(file); }

    // The copy, made here on the game thread: at open and at exit. Skipped when nothing was
    // written since the last one.
    void make_good_copy() {
        if (!db) return;
        keeper.settle();
        if (keeper.copied_seq() == next_seq) return;
        if (write_good_copy(db.get(), file)) keeper.set_copied_seq(next_seq);
    }

    // A repaired file is built under the first name and renamed to the second once complete;
    // only then does the damaged file give way to it.
    std::filesystem::path building() const { return file.string() + ".repair"; }
    std::filesystem::path repaired() const { return file.string() + ".repaired"; }

    void take(ProgressValues values) {
        for (auto& [key, value] : values)
            copy.set(key, std::move(value));
    }

    // Puts the complete repaired file in the damaged one's place, keeping the damaged file (and
    // its WAL, which would otherwise be replayed into the new one) aside. Returns where the
    // damaged file went, or nothing when there was none left (an interrupted earlier move).
    bool move_repaired_in(std::optional<std::filesystem::path>& aside, std::string& reason) {
        std::error_code error;
        const bool damaged_there = std::filesystem::symlink_status(file, error).type() !=
                                   std::filesystem::file_type::not_found;
        if (damaged_there) {
            aside = keep_aside(file, reason);
            if (!aside) return false;
        } else {
            std::error_code ignored;
            std::filesystem::remove(file.string() + "-wal", ignored);
            std::filesystem::remove(file.string() + "-shm", ignored);
        }
        if (std::rename(repaired().c_str(), file.c_str()) != 0) {
            reason = std::strerror(errno);
            return false;
        }
        sync_folder_of(file);
        return true;
    }

    // A named pipe, folder or device where the save or its WAL belongs would hang SQLite or
    // fail it: it is moved aside. False when something is still in the way. With `main_moved`,
    // what was moved from the save's own place is told there instead, for the save's repair to
    // say in one notice.
    bool clear_the_way(std::string* main_moved = nullptr) {
        for (const std::filesystem::path& name :
             {file, std::filesystem::path(file.string() + "-wal"),
              std::filesystem::path(file.string() + "-shm")}) {
            std::error_code error;
            const auto type = std::filesystem::status(name, error).type();
            if (type == std::filesystem::file_type::not_found ||
                type == std::filesystem::file_type::regular) {
                continue;
            }
            const char* kind = type == std::filesystem::file_type::directory ? "a folder"
                               : type == std::filesystem::file_type::fifo    ? "a named pipe"
                               : type == std::filesystem::file_type::socket  ? "a socket"
                                                                             : "not a file";
            const std::string aside = name.string() + ".not-a-file-" + utc_stamp();
            int failure = 0;
            if (!rename_no_replace(name, aside, failure)) {
                cannot_save(name.string() + " is " + kind + " and could not be moved aside (" +
                            std::strerror(failure) + ")");
                return false;
            }
            if (main_moved != nullptr && name == file) {
                *main_moved = std::string("it was ") + kind + ", moved aside as " + aside;
                continue;
            }
            notices.push_back("Saved progress: " + name.string() + " was " + kind +
                              ", not a save file; it was moved aside as " + aside + ".");
        }
        return true;
    }

    // Moves a WAL that does not belong to the save out of its way, so that it is never
    // replayed into it. False when it cannot be moved: the save is then read without it and
    // not written, for a write would replay it.
    bool set_wal_aside() {
        const std::filesystem::path wal = file.string() + "-wal";
        const std::string aside = wal.string() + ".foreign-" + utc_stamp();
        int failure = 0;
        if (!rename_no_replace(wal, aside, failure)) {
            if (auto rows = rows_without_wal(file, save_id_of(file)))
                take(values_of(std::move(*rows)));
            cannot_save(wal.string() +
                        " does not belong to the save and could not be moved "
                        "aside (" +
                        std::strerror(failure) + ")");
            return false;
        }
        std::error_code ignored;
        std::filesystem::remove(file.string() + "-shm", ignored);
        sync_folder_of(file);
        notices.push_back("Saved progress: " + wal.string() + " did not belong to " +
                          file.string() + " (it would have taken saved values away or back); " +
                          "it was moved aside as " + aside +
                          " and the save was opened without it.");
        return true;
    }

    // Whether a save that could not be opened for writing may be tried again in play (a full
    // disk, a lock, permissions put right); not while a damaged file waits for the next start.
    bool may_reopen = false;
    std::chrono::steady_clock::time_point next_reopen{};

    // Tries the file again; on success everything written meanwhile goes into it. `now`: do
    // not wait for the pause between tries that keeps failed tries from costing every write.
    void try_reopen(bool now) {
        if (db || !may_reopen) return;
        const auto clock = std::chrono::steady_clock::now();
        if (!now && clock < next_reopen) return;
        next_reopen = clock + std::chrono::seconds(2);
        // Files may be moved aside below: nothing may be working on them meanwhile.
        keeper.settle();
        std::error_code error;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
        if (error || !lock_folder() || !clear_the_way()) return;
        remove_stale_shm();
        Attached attached = attach(file);
        if (attached.health != Health::Ok) return;
        // What this run has not written comes from the file (it may not have been readable
        // at the start); what it has written wins.
        for (auto& [key, value] : attached.values) {
            if (unsaved.find(key) == unsaved.end()) copy.set(key, std::move(value));
        }
        next_seq = std::max(next_seq, attached.last_seq + 1);
        if (!use(attached)) return;
        flush();
        if (unsaved.empty()) {
            notices.push_back("progress is saved again");
            told_unsaved = false;
        }
    }

    // A read-only run (a read-only save, since put right) can leave a -shm and a -wal file made
    // with the file's permissions then, which this run may not write; SQLite then refuses every
    // write for good. Nothing else uses them (the folder is locked), so the -shm is removed
    // (rebuilt from the WAL) and the WAL is written anew as a file of this run's, same bytes.
    bool remove_stale_shm() {
        const auto folder = file.has_parent_path() ? file.parent_path() : ".";
        if (access(file.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) != 0) return false;
        std::error_code error;
        const std::string shm = file.string() + "-shm";
        bool cleared = false;
        if (std::filesystem::exists(shm, error) && access(shm.c_str(), W_OK) != 0)
            cleared = std::filesystem::remove(shm, error);
        const std::string wal = file.string() + "-wal";
        if (std::filesystem::is_regular_file(wal, error) && access(wal.c_str(), W_OK) != 0) {
            if (!wal_has_frames(file)) return std::filesystem::remove(wal, error) || cleared;
            const std::string bytes = bytes_of(wal);
            const std::string fresh = wal + ".writable";
            struct stat status {};
            const mode_t mode = stat(file.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0644;
            const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
            if (fd < 0) return cleared;
            const bool written =
                ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                fsync(fd) == 0;
            close(fd);
            if (!written || std::rename(fresh.c_str(), wal.c_str()) != 0) {
                std::filesystem::remove(fresh, error);
                return cleared;
            }
            sync_folder_of(file);
            return true;
        }
        return cleared;
    }

    // A save that is gone or empty while its last good copy holds values was lost, not never
    // made: it is restored from the copy rather than started afresh over it. Says how it was
    // found; "" when the save is there (or there never was one).
    std::string lost_beside_its_copy() const {
        std::error_code error;
        const bool there = std::filesystem::exists(file, error);
        if ((there && size_of(file) != 0) || wal_has_frames(file)) return {};
        if (keys_of_copy(good_copy()).empty()) return {};
        return there ? "it was empty" : "it was missing";
    }

    void open() {
        std::error_code folder_error;
        if (file.has_parent_path())
            std::filesystem::create_directories(file.parent_path(), folder_error);
        if (folder_error) {
            cannot_save("cannot create the folder " + file.parent_path().string() + " (" +
                        folder_error.message() + ")");
            take(read_only_copy(file));
            may_reopen = true;
            return;
        }
        if (!lock_folder()) return leave_to_the_other_game();

        // What a repair killed half-way left behind: an unfinished file is worthless, a
        // finished one only waits to be moved into place.
        std::error_code ignored;
        std::filesystem::remove(building(), ignored);
        std::filesystem::remove(building().string() + "-journal", ignored);
        if (std::filesystem::is_regular_file(repaired(), ignored)) {
            std::optional<std::filesystem::path> aside;
            std::string reason;
            if (move_repaired_in(aside, reason)) {
                notices.push_back("Saved progress in " + file.string() +
                                  " was damaged; its repair was interrupted and has now been "
                                  "finished" +
                                  (aside ? "; the damaged file was kept aside as " + aside->string()
                                         : std::string()) +
                                  ".");
            }
        }

        std::string main_moved;
        if (!clear_the_way(&main_moved)) return;
        remove_stale_shm();
        if (main_moved.empty()) main_moved = lost_beside_its_copy();
        if (!main_moved.empty()) {
            // The save itself is gone: what its WAL and the last good copy hold is restored.
            Attached lost;
            lost.health = Health::Damaged;
            lost.reason = std::move(main_moved);
            recover(std::move(lost));
            return;
        }
        // Another program's lock (a backup, an SQL shell) is waited for a while at the start.
        Attached attached = attach(file, open_wait_ms);
        if (attached.health == Health::ForeignWal) {
            if (!set_wal_aside()) return;
            attached = attach(file, open_wait_ms);
        }
        if (attached.health == Health::Ok) {
            next_seq = attached.last_seq + 1;
            take(std::move(attached.values));
            // The file has just passed its checks: a good moment for the copy.
            if (use(attached)) make_good_copy();
            return;
        }
        if (attached.health == Health::Unavailable) {
            take(attached.loaded ? std::move(attached.values) : read_only_copy(file));
            cannot_save(attached.reason);
            may_reopen = true;
            return;
        }
        recover(std::move(attached));
    }

    // Every row of a file that still checks out: what SQL can read, and what a scan of its
    // pages (and its WAL's committed frames) finds where SQL cannot.
    static salvage::FoundRows rows_of(sqlite3* db, const std::filesystem::path& path,
                                      bool take_unchecked, std::int64_t save_id) {
        salvage::FoundRows rows;
        if (db != nullptr) rows = read_what_can_be_read(db, RowCheck{save_id});
        const std::string main_bytes = bytes_of(path);
        const std::string wal_bytes = bytes_of(path.string() + "-wal");
        for (auto& [key, found] : salvage::scan(main_bytes, wal_bytes, take_unchecked, save_id))
            salvage::offer(rows, key, std::move(found));
        return rows;
    }

    // The last good copy's rows and the time it was made ("" when there is none).
    salvage::FoundRows read_good_copy(std::string& made) const {
        std::error_code error;
        if (!std::filesystem::is_regular_file(good_copy(), error)) return {};
        struct stat status {};
        if (stat(good_copy().c_str(), &status) == 0) {
            const std::time_t time = status.st_mtime;
            std::tm parts{};
            char text[32] = "";
            if (gmtime_r(&time, &parts) != nullptr)
                std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
            made = text;
        }
        if (made.empty()) made = "an unknown time";
        sqlite3* raw = nullptr;
        const std::string uri = uri_of(good_copy()) + "?immutable=1";
        sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        Database copy_db(raw);
        return rows_of(copy_db.get(), good_copy(), false, save_id_in(copy_db.get()));
    }

    // The rows of one commit are kept or set back together: a row of a commit of several rows
    // stays only while every key of its batch is there, written by that commit or later. Else
    // the commit's rows go back to the last good copy's versions (or are dropped when it has
    // none), which can in turn leave an earlier commit in part: repeated until all is whole.
    // Returns how many rows were set back.
    static int keep_commits_whole(salvage::FoundRows& rows, const salvage::FoundRows& copy_rows) {
        int set_back = 0;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [key, found] : rows) {
                if (found.batch.empty()) continue;
                const auto keys = salvage::keys_of_batch(found.batch);
                const std::int64_t seq = found.seq;
                const bool whole = std::all_of(keys.begin(), keys.end(), [&](const auto& k) {
                    const auto there = rows.find(k);
                    return there != rows.end() && there->second.seq >= seq;
                });
                if (whole) continue;
                for (const auto& k : keys) {
                    const auto there = rows.find(k);
                    if (there == rows.end() || there->second.seq != seq) continue;
                    const auto kept = copy_rows.find(k);
                    if (kept != copy_rows.end() && kept->second.seq < seq) {
                        there->second = kept->second;
                    } else {
                        rows.erase(there);
                    }
                    ++set_back;
                }
                changed = true;
                break; // the map changed under the loop
            }
        }
        return set_back;
    }

    // Salvages what the damaged file still holds, restores from the last good copy what it no
    // longer holds, and writes the result into a complete new file built beside the damaged
    // one, which is moved into its place only then: a kill at any moment leaves either the
    // damaged file (repaired again at the next start) or the finished repair.
    void recover(Attached damaged) {
        // The save's own id checks its rows; a WAL or pages of another save do not pass.
        const std::int64_t id = damaged.save_id != 0 ? damaged.save_id : save_id_of(file);
        salvage::FoundRows rows =
            rows_of(damaged.db.get(), file, damaged.unchecked_rows_are_ours, id);
        // Closing would otherwise checkpoint into the damaged file; it is kept as found.
        if (damaged.db)
            sqlite3_db_config(damaged.db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        damaged.db.reset();

        std::string copy_made;
        int restored = 0;
        int newer = 0;
        salvage::FoundRows copy_rows = read_good_copy(copy_made);
        for (const auto& [key, kept] : copy_rows) {
            const auto found = rows.find(key);
            if (found == rows.end() || !found->second.checked || found->second.seq < kept.seq) {
                if (kept.checked) {
                    ++restored;
                    rows.insert_or_assign(key, kept);
                }
            } else if (found->second.seq > kept.seq) {
                ++newer;
            }
        }
        const int set_back = keep_commits_whole(rows, copy_rows);
        for (const auto& [key, found] : rows)
            next_seq = std::max(next_seq, found.seq + 1);
        const auto count = [](std::size_t n) {
            return std::to_string(n) + (n == 1 ? " value" : " values");
        };
        const std::size_t total = rows.size();
        take(values_of(std::move(rows)));
        std::string what = count(total) + " carried over";
        if (!copy_made.empty()) {
            what = count(total) + " kept: " + count(static_cast<std::size_t>(restored)) +
                   " restored from the last good copy of " + copy_made + ", " +
                   count(static_cast<std::size_t>(newer)) +
                   " newer than the copy taken from the damaged file";
        }
        if (set_back > 0) {
            what += "; " + count(static_cast<std::size_t>(set_back)) +
                    " of game actions that could be read only in part were set back with the "
                    "rest of their action";
        }
        save_id = id != 0 ? id : new_save_id();

        std::string reason;
        if (!build_file(building(), copy.values(), next_seq++, save_id, reason)) {
            notices.push_back("Saved progress in " + file.string() + " is damaged (" +
                              damaged.reason + "); " + count(total) +
                              " could be read from it but not saved again (" + reason + ").");
            cannot_save("the damaged file is still in the way");
            return;
        }
        if (std::rename(building().c_str(), repaired().c_str()) != 0) {
            reason = std::strerror(errno);
        } else {
            sync_folder_of(file);
        }
        std::optional<std::filesystem::path> aside;
        if (!reason.empty() || !move_repaired_in(aside, reason)) {
            notices.push_back("Saved progress in " + file.string() + " is damaged (" +
                              damaged.reason + ") and could not be replaced (" + reason + "); " +
                              count(total) + " could be read from it.");
            cannot_save("the damaged file is still in the way");
            return;
        }
        notices.push_back(
            "Saved progress in " + file.string() + " was damaged (" + damaged.reason + "); " +
            (aside ? "it was kept aside as " + aside->string() + " and " : std::string()) + what +
            ".");

        Attached fresh = attach(file);
        if (fresh.health != Health::Ok || !use(fresh)) {
            cannot_save(fresh.reason.empty() ? "cannot open the repaired progress file"
                                             : fresh.reason);
            return;
        }
        make_good_copy();
    }
};

SqliteProgressStore::SqliteProgressStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SqliteProgressStore::~SqliteProgressStore() = default;

std::unique_ptr<SqliteProgressStore> SqliteProgressStore::open(const std::filesystem::path& file) {
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->open();
    return std::unique_ptr<SqliteProgressStore>(new SqliteProgressStore(std::move(impl)));
}

std::int32_t SqliteProgressStore::get_int(std::string_view key) const {
    return impl_->copy.get_int(key);
}

void SqliteProgressStore::set_int(std::string_view key, std::int32_t value) {
    if (in_group()) impl_->remember(key);
    impl_->copy.set_int(key, value);
    impl_->changed(key, in_group());
}

std::string SqliteProgressStore::get_text(std::string_view key) const {
    return impl_->copy.get_text(key);
}

bool SqliteProgressStore::holds_text(std::string_view key) const {
    return impl_->copy.holds_text(key);
}

void SqliteProgressStore::set_text(std::string_view key, std::string_view value) {
    if (in_group()) impl_->remember(key);
    impl_->copy.set_text(key, value);
    impl_->changed(key, in_group());
}

void SqliteProgressStore::begin_group() {}

void SqliteProgressStore::end_group() {
    impl_->group_undo.clear();
    impl_->flush();
}

void SqliteProgressStore::cancel_group() {
    impl_->cancel_group();
}

std::vector<std::string> SqliteProgressStore::take_notices() {
    return std::exchange(impl_->notices, {});
}

void SqliteProgressStore::checkpoint() {
    impl_->flush(true);
    impl_->checkpoint_later(true);
}

void SqliteProgressStore::settle() {
    impl_->keeper.settle();
}

void SqliteProgressStore::set_commit_observer(CommitObserver observer) {
    impl_->observer = std::move(observer);
}

bool SqliteProgressStore::in_use_elsewhere() const {
    return impl_->held_elsewhere;
}

bool SqliteProgressStore::saving() const {
    return static_cast<bool>(impl_->db);
}

const std::filesystem::path& SqliteProgressStore::file() const {
    return impl_->file;
}

} // namespace kerbside
