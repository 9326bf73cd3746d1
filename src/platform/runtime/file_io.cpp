/*
 * Reads whole files under a size limit and writes files through a buffer, on plain POSIX
 * descriptors so that pipes and devices can be told apart from regular files. Failures come back
 * as false with a cause in words; nothing here throws an error of its own. Output runs from write
 * into buffer_, through flush to the descriptor, and the first failure waits in failure_ until
 * close reports it.
 */
#include "platform/runtime/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kerbside {

namespace {

std::string cause(int error) {
    return std::strerror(error);
}

// What a path that is no regular file is, in a message's words.
std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a regular file";
}

std::string too_large(std::uintmax_t limit) {
    return "larger than " + size_text(limit);
}

} // namespace

// Uses the largest unit that divides the size exactly, so nothing is rounded: 1048576 gives "1
// MB", 1572864 gives "1536 KB" and 1500 gives "1500 bytes".
std::string size_text(std::uintmax_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

bool read_regular_file(const std::filesystem::path& file, std::uintmax_t limit, std::string& bytes,
                       std::string& why) {
    bytes.clear();
    why.clear();
    // Looked at before it is opened: opening a pipe waits for a writer, and opening a device
    // may do something of its own.
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted and judged by its
    // target.
    if (::stat(file.c_str(), &st) != 0) {
        const int error = errno;
        why = error == ENOENT || error == ENOTDIR ? "no such file"
                                                  : "cannot be read: " + cause(error);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = kind_of(st.st_mode);
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        why = too_large(limit);
        return false;
    }
    // Not blocking, and checked again once open: the name may have been given to a pipe since.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = "cannot be read: " + cause(errno);
        return false;
    }
    // Closes the descriptor on every return below, and also when growing `bytes` throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) {
        why = "cannot be read: " + cause(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = kind_of(st.st_mode);
        return false;
    }
    // The reported size only sets the first allocation; the loop below goes by what it really
    // reads.
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), limit)));
    char chunk[1 << 16];
    for (;;) {
        // One byte past the limit is enough to tell a file that grew past it.
        const std::uintmax_t room = limit + 1 - bytes.size();
        // At this point `bytes` holds at most `limit` bytes, so room is at least 1 and a result of
        // 0 can only mean the end of the file. With a limit of 10 and 10 bytes read, one more byte
        // is asked for: getting it makes 11, which is too large.
        const ssize_t n = ::read(
            fd, chunk, static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof chunk, room)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot be read: " + cause(errno);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > limit) {
            why = too_large(limit);
            bytes.clear();
            return false;
        }
    }
    return true;
}

bool write_whole_file(const std::filesystem::path& file, std::string_view bytes, std::string& why) {
    OutputFile out;
    if (!out.open(file, why)) return false;
    out.write(bytes);
    return out.close(why);
}

OutputFile::~OutputFile() {
    // A failure found here is lost, so a caller who needs the outcome has to call close first.
    std::string ignored;
    close(ignored);
}

bool OutputFile::open(const std::filesystem::path& file, std::string& why) {
    std::string ignored;
    // An object can be opened again: the earlier file is flushed and closed first, and its failure
    // is dropped so that it does not count against the new one.
    close(ignored);
    failure_.clear();
    // Not blocking on the open: a named pipe nobody reads is refused instead of waited on.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0644);
    if (fd_ < 0) {
        why = cause(errno);
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    // Back to blocking writes: otherwise a full pipe would give EAGAIN, which flush would keep as
    // a failure.
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

void OutputFile::write(std::string_view text) {
    if (fd_ < 0 || !failure_.empty()) return;
    buffer_.append(text);
    if (buffer_.size() >= (1u << 16)) flush();
}

void OutputFile::flush() {
    std::size_t done = 0;
    while (done < buffer_.size() && failure_.empty()) {
        // A write may take fewer bytes than offered, so the loop goes on from `done` until the
        // buffer is through or a failure is set.
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            failure_ = cause(errno);
        else if (n == 0)
            failure_ = "the write made no progress";
        else
            done += static_cast<std::size_t>(n);
    }
    // Emptied after a failure too; the unwritten rest is given up, and write then ignores further
    // text.
    buffer_.clear();
}

bool OutputFile::close(std::string& why) {
    if (fd_ < 0) return true;
    flush();
    // The close can itself report a late write error, but an earlier failure keeps its place as
    // the cause.
    if (::close(fd_) != 0 && failure_.empty()) failure_ = cause(errno);
    // Reset whatever the outcome, so the descriptor is not closed twice; a second close returns
    // true, and the failure is reported once.
    fd_ = -1;
    if (failure_.empty()) return true;
    why = failure_;
    return false;
}

} // namespace kerbside
