// Fuzz target: opening a damaged save, with its repair. The store itself makes a good save once
// (the main file, its WAL with newer values and the last good copy); each input then damages
// those files and the store opens them. Whatever the damage:
// - every key reads a value it once held, or nothing (a checksum keeps damage from changing a
//   value), unless the input replaced the main file with bytes of its own;
// - a value written after the open is there when the save opens again, with everything else
//   the first open kept, and that second open has nothing to report (unless the store said at
//   the first open that the progress could not be saved).
//
// The input is a list of steps, each one byte `op` and its arguments: op & 3 picks the file
// (0 main, 1 WAL, 2 good copy, 3 main); (op >> 2) % 5 is what happens to it:
//   0 cut it to u16 bytes;  1 write the next (n & 15) + 1 bytes at u16;  2 flip bits at u16 by a
//   mask byte;  3 delete it;  4 replace it with the rest of the input.
#include "fuzz_support.hpp"

#include "platform/services/progress_store.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

namespace {

using namespace kerbside;
namespace fs = std::filesystem;

struct Base {
    std::optional<std::string> main, wal, good;
    std::map<std::string, std::vector<ProgressValue>> history; // every value each key held
};

std::optional<std::string> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const fs::path& p, const std::optional<std::string>& bytes) {
    if (bytes) std::ofstream(p, std::ios::binary) << *bytes;
}

ProgressValue value_of(const ProgressStore& s, const std::string& key) {
    if (s.holds_text(key)) return s.get_text(key);
    return s.get_int(key);
}

void write(ProgressStore& s, Base& b, const std::string& key, ProgressValue v) {
    if (auto* i = std::get_if<std::int32_t>(&v))
        s.set_int(key, *i);
    else
        s.set_text(key, std::get<std::string>(v));
    b.history[key].push_back(std::move(v));
}

const Base& base() {
    static const Base made = [] {
        Base b;
        fs::path dir = fuzz::scratch_dir() / "base";
        fuzz::empty_dir(dir);
        auto store = SqliteProgressStore::open(dir / "progress.db");
        for (int i = 0; i < 40; ++i) {
            std::string key = "Key" + std::to_string(i);
            write(*store, b, key,
                  i % 3 ? ProgressValue(i * 7 - 50) : ProgressValue("text " + std::to_string(i)));
        }
        // The good copy and the main file hold these; the newer values below stay in the WAL
        // while the store is open.
        store->checkpoint();
        for (int i = 0; i < 40; i += 2)
            write(*store, b, "Key" + std::to_string(i), ProgressValue(1000 + i));
        b.main = slurp(dir / "progress.db");
        b.wal = slurp(dir / "progress.db-wal");
        b.good = slurp(dir / "progress.db.good");
        return b;
    }();
    return made;
}

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "save fuzz: %s\n", what.c_str());
    std::abort();
}

bool held(const Base& b, const std::string& key, const ProgressValue& v) {
    if (v == ProgressValue(0) || v == ProgressValue(std::string())) return true;
    for (auto& h : b.history.at(key))
        if (h == v) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Base& b = base();
    std::optional<std::string> files[3] = {b.main, b.wal, b.good};
    bool own_bytes = false;
    std::size_t at = 0;
    auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    auto u16 = [&]() -> std::size_t {
        std::size_t lo = byte();
        return lo | (std::size_t(byte()) << 8);
    };
    while (at < size) {
        std::uint8_t op = byte();
        std::optional<std::string>& f = files[(op & 3) == 3 ? 0 : op & 3];
        switch ((op >> 2) % 5) {
        case 0: {
            std::size_t n = u16();
            if (f && n < f->size()) f->resize(n);
            break;
        }
        case 1: {
            std::size_t off = u16(), n = (byte() & 15) + 1;
            if (!f) f = std::string();
            for (std::size_t i = 0; i < n; ++i) {
                std::size_t p = off + i;
                if (p >= f->size()) f->resize(p + 1, '\0');
                (*f)[p] = static_cast<char>(byte());
            }
            break;
        }
        case 2: {
            std::size_t off = u16();
            std::uint8_t mask = byte();
            if (f && !f->empty()) (*f)[off % f->size()] ^= static_cast<char>(mask);
            break;
        }
        case 3:
            f.reset();
            break;
        default:
            f = std::string(reinterpret_cast<const char*>(data + at), size - at);
            at = size;
            if (&f == &files[0]) own_bytes = true;
            break;
        }
    }

    const fs::path dir = fuzz::scratch_dir() / "save";
    fuzz::empty_dir(dir);
    const fs::path file = dir / "progress.db";
    put(file, files[0]);
    put(dir / "progress.db-wal", files[1]);
    put(dir / "progress.db.good", files[2]);

    std::map<std::string, ProgressValue> kept;
    bool unsaved = false; // the store told the player that nothing can be saved now
    {
        auto store = SqliteProgressStore::open(file);
        for (auto& n : store->take_notices()) {
            fuzz::tell(n.c_str());
            unsaved = unsaved || n.find("could not be saved") != std::string::npos;
        }
        for (auto& [key, values] : b.history) {
            kept[key] = value_of(*store, key);
            if (!own_bytes && !held(b, key, kept[key]))
                broken(key + " reads a value it never held");
        }
        store->set_int("Fuzz.Check", 12345);
        store->set_text("Fuzz.Text", "written after the open");
        store.reset();
    }
    // What a later open finds is only promised for writes the store could save.
    if (unsaved) return 0;
    auto again = SqliteProgressStore::open(file);
    if (again->get_int("Fuzz.Check") != 12345 || again->get_text("Fuzz.Text").empty())
        broken("a value written after the open was lost");
    for (auto& [key, v] : kept)
        if (value_of(*again, key) != v) broken(key + " changed between two opens");
    auto notices = again->take_notices();
    if (!notices.empty()) broken("the second open still reports: " + notices.front());
    return 0;
}
