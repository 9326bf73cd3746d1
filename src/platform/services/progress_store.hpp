#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kerbside {

// What one key holds: an integer or a text, never both.
using ProgressValue = std::variant<std::int32_t, std::string>;
using ProgressValues = std::map<std::string, ProgressValue, std::less<>>;

// The player's saved progress: keys (case-sensitive, "levels" and "Levels" differ) holding a
// 32-bit integer or a text. A key never written reads 0 or "". Reading a key as the other kind
// gives that default; writing it as the other kind replaces it.
class ProgressStore {
public:
    virtual ~ProgressStore() = default;
    virtual std::int32_t get_int(std::string_view key) const = 0; // never written: 0
    virtual void set_int(std::string_view key, std::int32_t value) = 0;
    virtual std::string get_text(std::string_view key) const = 0; // never written: ""
    virtual void set_text(std::string_view key, std::string_view value) = 0;
    // True when the key was last written as a text (even an empty one).
    virtual bool holds_text(std::string_view key) const = 0;
    // Read, add, write back; saturates at INT32_MIN / INT32_MAX instead of wrapping. Returns
    // the new value.
    std::int32_t add_int(std::string_view key, std::int64_t delta);

    // Runs `writes` as one transaction: every write made inside it is saved together, or none
    // is (a kill half-way leaves the store as it was before). A game action that writes more
    // than one key (a purchase, a bonus, a level's result) goes through here. Groups nest: an
    // inner group joins the outer one. Reads inside the group see its writes at once. When
    // `writes` throws, the group is cancelled (a store that can, puts its values back) and the
    // exception goes on.
    void transaction(const std::function<void()>& writes);

protected:
    // Hooks of transaction(), called for the outermost group only. A store that commits every
    // write at once holds the group's writes back here and commits them together at the end.
    virtual void begin_group() {}
    virtual void end_group() {}
    // The outermost group ended with an exception. By default its writes are kept.
    virtual void cancel_group() { end_group(); }
    bool in_group() const { return group_depth_ > 0; }

private:
    int group_depth_ = 0;
};

// a + b, held to the 32-bit range.
std::int32_t saturating_add(std::int32_t a, std::int64_t b);

// A store that lives only in memory: for tests, and the copy the SQLite store reads from.
class MemoryProgressStore final : public ProgressStore {
public:
    std::int32_t get_int(std::string_view key) const override;
    void set_int(std::string_view key, std::int32_t value) override;
    std::string get_text(std::string_view key) const override;
    void set_text(std::string_view key, std::string_view value) override;
    bool holds_text(std::string_view key) const override;

    const ProgressValues& values() const { return values_; }
    void set(std::string_view key, ProgressValue value);
    void erase(std::string_view key);

private:
    ProgressValues values_;
};

// The saved progress in an SQLite file (WAL mode, one table of keys). Every call is made on the
// game thread, which never waits for the disk: the store's own thread flushes the WAL to the
// disk within a quarter second of a commit (a power cut takes at most that), checkpoints and
// copies the file.
//
// Reads come from an in-memory copy loaded at open. Every write updates the copy and is
// committed at once, so a crash or kill right after a write loses nothing. The writes of a
// transaction() are committed together at its end (one commit): a kill before it leaves none of
// them, a kill after it leaves all.
//
// Nothing here throws or stops the game:
// - A damaged file (not a database, corrupt pages, a table that is not ours) is renamed aside
//   as "<name>.damaged-<UTC yyyymmdd-hhmmss>" (never over an existing file), every key that can
//   still be read is carried over into a fresh file, and a notice names the kept-aside file.
// - When the file cannot be opened or written (read-only or full disk, bad path, a lock held by
//   another program) the game goes on with the in-memory copy. The first failure adds the
//   notice "progress could not be saved: <reason>"; later failures add nothing. Values that
//   failed to save are written again, in one transaction, with the next write, at scene changes
//   (checkpoint()) and at exit; a file that could not be opened is tried again then too (from
//   writes at most every 2 s), and "progress is saved again" says when it worked.
// - Something other than a regular file at the save's path (a named pipe, a folder) is moved
//   aside, with a notice, instead of hanging or failing the game.
// - A stored integer outside the 32-bit range (a hand-edited file) is clamped on load.
// - One game at a time: the store locks the save's folder; a store opened while another process
//   holds it reads the values and saves nothing (in_use_elsewhere()).
class SqliteProgressStore final : public ProgressStore {
public:
    // Opens or creates the file, creating its folder if missing. Never null.
    static std::unique_ptr<SqliteProgressStore> open(const std::filesystem::path& file);
    ~SqliteProgressStore() override;
    SqliteProgressStore(const SqliteProgressStore&) = delete;
    SqliteProgressStore& operator=(const SqliteProgressStore&) = delete;

    std::int32_t get_int(std::string_view key) const override;
    void set_int(std::string_view key, std::int32_t value) override;
    std::string get_text(std::string_view key) const override;
    void set_text(std::string_view key, std::string_view value) override;
    bool holds_text(std::string_view key) const override;

    // Messages the game should show or log once; each is handed out only once.
    std::vector<std::string> take_notices();
    // Saves what failed before, then has the WAL moved into the main file and the last good copy
    // refreshed on a thread of the store's own, so that no frame waits for the disk. SQLite's
    // automatic checkpoint (inside a write) is off; the store's thread also checkpoints every
    // thousand commits. The game calls this at a quiet moment (a scene change).
    void checkpoint();
    // Waits until the work checkpoint() handed to the store's thread is done (tests; exit
    // waits by itself).
    void settle();
    // False when no file is open for writing and the game goes on with the in-memory copy only.
    // (A single write can still fail while this is true; that too gives the notice.)
    bool saving() const;
    // True when another game (another process) has the same save open: this store then only
    // read its values and saves nothing. The save's folder is locked while a store is open.
    bool in_use_elsewhere() const;

    const std::filesystem::path& file() const;

    // For the crash harness: told of every commit, with the rows it writes, right before it
    // (Writing) and once it is in the file (Committed); a commit of several rows also when they
    // are written but not yet committed (Unfinished). A commit that fails is not told as
    // committed.
    enum class CommitStage { Writing, Unfinished, Committed };
    using CommitObserver = std::function<void(CommitStage, const ProgressValues& rows)>;
    void set_commit_observer(CommitObserver observer);

protected:
    // A group's writes wait in memory and go to the file in one transaction at its end.
    void begin_group() override;
    void end_group() override;
    // Puts the values from before the group back, in memory; the file never saw them.
    void cancel_group() override;

private:
    struct Impl;
    explicit SqliteProgressStore(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

// $XDG_DATA_HOME/kerbside when that is an absolute path, else $HOME/.local/share/kerbside (the
// home folder from the password database when HOME is unset), else ./kerbside-data.
std::filesystem::path default_data_dir();

// The progress file inside a data folder.
std::filesystem::path progress_file(const std::filesystem::path& data_dir);

} // namespace kerbside
