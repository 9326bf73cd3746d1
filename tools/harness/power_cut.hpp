// A power cut for the save harnesses: the child run of the game writes its files through an
// SQLite file system of its own that notes, before every write and cut of a file, the bytes it
// replaces, and when the file was last flushed to the disk. After the child is killed, the
// parent puts back every write the disk had not been asked to flush: what a power cut leaves.
//
// The undo log is one file, appended to by one write(2) per record:
//   'U' kind(1) seq(8) path_len(4) path offset(8) size_before(8) data_len(4) data 'E'
// kind W (a write at `offset`), T (a cut to `offset` bytes), S (a flush: every record of the
// path numbered below `offset` is on the disk), D (the file was deleted: its earlier records no
// longer apply).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace kerbside::harness::power_cut {

namespace detail {

inline int log_fd = -1;
inline std::atomic<std::uint64_t> next_seq{1};
inline sqlite3_vfs* real_vfs = nullptr;
inline sqlite3_vfs vfs{};

inline void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i));
}

inline void note(char kind, std::uint64_t seq, const std::string& path, std::uint64_t offset,
                 std::uint64_t size_before, const std::string& data) {
    if (log_fd < 0 || path.empty()) return;
    std::string record = "U";
    record += kind;
    put(record, seq, 8);
    put(record, path.size(), 4);
    record += path;
    put(record, offset, 8);
    put(record, size_before, 8);
    put(record, data.size(), 4);
    record += data;
    record += 'E';
    if (::write(log_fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
        _exit(7); // a power cut that cannot be simulated must not pass for one that was
}

struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path;
};

inline sqlite3_file* real_of(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}
inline const std::string& path_of(sqlite3_file* f) {
    return *reinterpret_cast<File*>(f)->path;
}

inline sqlite3_int64 size_of(sqlite3_file* real) {
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return 0;
    return size;
}

inline std::string bytes_at(sqlite3_file* real, sqlite3_int64 at, sqlite3_int64 end) {
    if (end <= at) return {};
    std::string bytes(static_cast<std::size_t>(end - at), '\0');
    real->pMethods->xRead(real, bytes.data(), static_cast<int>(bytes.size()), at);
    return bytes;
}

inline int x_close(sqlite3_file* f) {
    auto* file = reinterpret_cast<File*>(f);
    const int result = file->real->pMethods->xClose(file->real);
    delete file->path;
    file->path = nullptr;
    return result;
}
inline int x_read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
    return real_of(f)->pMethods->xRead(real_of(f), out, n, at);
}
inline int x_write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    sqlite3_file* real = real_of(f);
    const sqlite3_int64 size = size_of(real);
    note('W', next_seq++, path_of(f), static_cast<std::uint64_t>(at),
         static_cast<std::uint64_t>(size), bytes_at(real, at, std::min(size, at + n)));
    return real->pMethods->xWrite(real, data, n, at);
}
inline int x_truncate(sqlite3_file* f, sqlite3_int64 to) {
    sqlite3_file* real = real_of(f);
    const sqlite3_int64 size = size_of(real);
    note('T', next_seq++, path_of(f), static_cast<std::uint64_t>(to),
         static_cast<std::uint64_t>(size), bytes_at(real, to, size));
    return real->pMethods->xTruncate(real, to);
}
inline int x_sync(sqlite3_file* f, int flags) {
    // Only what was written before the flush began is sure to be on the disk after it.
    const std::uint64_t before = next_seq++;
    const int result = real_of(f)->pMethods->xSync(real_of(f), flags);
    if (result == SQLITE_OK) note('S', next_seq++, path_of(f), before, 0, {});
    return result;
}
inline int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
    return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
inline int x_lock(sqlite3_file* f, int level) {
    return real_of(f)->pMethods->xLock(real_of(f), level);
}
inline int x_unlock(sqlite3_file* f, int level) {
    return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
inline int x_check_reserved(sqlite3_file* f, int* out) {
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
inline int x_file_control(sqlite3_file* f, int op, void* arg) {
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
inline int x_sector_size(sqlite3_file* f) {
    return real_of(f)->pMethods->xSectorSize(real_of(f));
}
inline int x_device(sqlite3_file* f) {
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
inline int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
inline int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
inline void x_shm_barrier(sqlite3_file* f) {
    real_of(f)->pMethods->xShmBarrier(real_of(f));
}
inline int x_shm_unmap(sqlite3_file* f, int remove) {
    return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
}
// No memory-mapped reads: every byte comes through x_read.
inline int x_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
inline int x_unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

inline const sqlite3_io_methods io = {3,           x_close,          x_read,         x_write,
                                      x_truncate,  x_sync,           x_file_size,    x_lock,
                                      x_unlock,    x_check_reserved, x_file_control, x_sector_size,
                                      x_device,    x_shm_map,        x_shm_lock,     x_shm_barrier,
                                      x_shm_unmap, x_fetch,          x_unfetch};

inline int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->base.pMethods = nullptr;
    const int result = real_vfs->xOpen(real_vfs, name, file->real, flags, out);
    if (file->real->pMethods == nullptr) return result;
    file->path = new std::string(name != nullptr ? name : "");
    file->base.pMethods = &io;
    return result;
}

inline int x_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    const int result = real_vfs->xDelete(real_vfs, name, sync_dir);
    if (result == SQLITE_OK) note('D', next_seq++, name, 0, 0, {});
    return result;
}

} // namespace detail

// In the child, before the game opens its save: every SQLite file goes through the noting
// file system, its undo records to `log`.
inline void install(const std::filesystem::path& log) {
    detail::log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (detail::log_fd < 0) _exit(7);
    detail::real_vfs = sqlite3_vfs_find(nullptr);
    detail::vfs = *detail::real_vfs;
    detail::vfs.zName = "power-cut";
    detail::vfs.szOsFile = static_cast<int>(sizeof(detail::File)) + detail::real_vfs->szOsFile;
    detail::vfs.xOpen = detail::x_open;
    detail::vfs.xDelete = detail::x_delete;
    sqlite3_vfs_register(&detail::vfs, 1);
}

struct Undone {
    int files = 0;
    long writes = 0; // writes and cuts put back
    long bytes = 0;
};

// In the parent, after the kill: puts back every write of the log that no flush covered, the
// last first, and removes the WAL's shared-memory file (never flushed, rebuilt at the next
// open). The log is emptied: the next run starts from what is on the disk now.
inline Undone apply(const std::filesystem::path& log, const std::filesystem::path& shm) {
    struct Record {
        char kind;
        std::uint64_t seq, offset, size_before;
        std::string path, data;
    };
    std::ifstream in(log, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto get = [&](std::size_t& at, int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        at += static_cast<std::size_t>(width);
        return value;
    };
    std::vector<Record> records;
    std::map<std::string, std::uint64_t> on_disk_below; // per path: records below are kept
    for (std::size_t at = 0; at + 2 + 8 + 4 <= bytes.size();) {
        if (bytes[at] != 'U') break;
        Record r;
        r.kind = bytes[at + 1];
        at += 2;
        r.seq = get(at, 8);
        const auto path_len = get(at, 4);
        if (at + path_len + 20 > bytes.size()) break;
        r.path = bytes.substr(at, path_len);
        at += path_len;
        r.offset = get(at, 8);
        r.size_before = get(at, 8);
        const auto data_len = get(at, 4);
        if (at + data_len + 1 > bytes.size() || bytes[at + data_len] != 'E') break;
        r.data = bytes.substr(at, data_len);
        at += data_len + 1;
        if (r.kind == 'S') {
            auto& below = on_disk_below[r.path];
            below = std::max(below, r.offset);
        } else if (r.kind == 'D') {
            auto& below = on_disk_below[r.path];
            below = std::max(below, r.seq);
        } else {
            records.push_back(std::move(r));
        }
    }
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.seq > b.seq; });
    Undone undone;
    std::map<std::string, bool> touched;
    for (const Record& r : records) {
        if (r.seq < on_disk_below[r.path]) continue;
        const int fd = ::open(r.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue; // moved away or deleted since: nothing of it is left to undo
        // A write's old bytes go back where it wrote; a cut's, where it cut.
        const auto start = static_cast<off_t>(r.offset);
        if (!r.data.empty() && ::pwrite(fd, r.data.data(), r.data.size(), start) !=
                                   static_cast<ssize_t>(r.data.size()))
            _exit(7);
        if (::ftruncate(fd, static_cast<off_t>(r.size_before)) != 0) _exit(7);
        ::close(fd);
        ++undone.writes;
        undone.bytes += static_cast<long>(r.data.size());
        touched[r.path] = true;
    }
    undone.files = static_cast<int>(touched.size());
    std::error_code ignored;
    std::filesystem::remove(shm, ignored);
    std::ofstream(log, std::ios::trunc);
    return undone;
}

} // namespace kerbside::harness::power_cut
