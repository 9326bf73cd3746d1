// Every file the game reads from a disk (scenes, templates, levels, lists, the links file,
// pictures, fonts, scripts, recordings) goes through read_regular_file, and every file it writes
// as output (a recording, an events file, a level map, a screenshot) goes through OutputFile or
// write_whole_file.
//
// A named pipe, a device such as /dev/zero, a socket or a folder where a file should be is
// refused before a byte of it is read: none can hang the game on its open or fill its memory.
// A write that fails (a full disk, /dev/full) is kept with its cause so the run can say so and
// end with a failure instead of a silent loss.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kerbside {

// "16 MB", "512 KB", "300 bytes": a size limit as a message names it.
std::string size_text(std::uintmax_t bytes);

// Reads the whole of a regular file of at most `limit` bytes into `bytes`. False, with `why`
// saying what the file is ("no such file", "a named pipe, not a file", "larger than 16 MB", ...),
// for anything else. Never blocks on a pipe and never reads more than `limit` + 1 bytes, even
// from a file that grows while it is read.
bool read_regular_file(const std::filesystem::path& file, std::uintmax_t limit, std::string& bytes,
                       std::string& why);

// Writes `bytes` as the whole of `file` (created or replaced). False, with the cause in `why`,
// when any write or the close fails.
bool write_whole_file(const std::filesystem::path& file, std::string_view bytes, std::string& why);

// A file written line by line over a run. Writes are buffered; the first failure is kept (with
// its cause) and nothing more is written after it.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or empties the file; false, with the cause in `why`, when it cannot be opened.
    bool open(const std::filesystem::path& file, std::string& why);
    bool is_open() const { return fd_ >= 0; }
    void write(std::string_view text);
    // Writes what is buffered and closes the file. False when any write since open failed, with
    // the first failure's cause in `why`. Closing a file that was never opened succeeds.
    bool close(std::string& why);

private:
    void flush();

    int fd_ = -1;
    std::string buffer_;
    std::string failure_; // the first write's failure
};

} // namespace kerbside
