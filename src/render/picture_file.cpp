/*
 * Reads PNG files into packed RGBA rows and writes SDL surfaces out as PNG files. Reading checks
 * the size in the header before SDL2_image decodes anything. Writing encodes into a string through
 * a small SDL stream, and hands the finished bytes to the file writer only when encoding
 * succeeded. Failures come back as false with a reason in `why`.
 */
#include "render/picture_file.hpp"

#include "platform/runtime/file_io.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace kerbside::render {

namespace {

// The caller makes sure four bytes follow `at`. The unsigned char cast stops bytes above 127 from
// sign-extending: 00 00 01 00 gives 256.
std::uint32_t big_endian(std::string_view b, std::size_t at) {
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// An SDL stream that collects what is written to it.
struct MemoryOut {
    std::string bytes;
    // The write position, which a seek can move away from the end.
    std::size_t at = 0;
};

MemoryOut& out_of(SDL_RWops* rw) {
    return *static_cast<MemoryOut*>(rw->hidden.unknown.data1);
}

Sint64 memory_size(SDL_RWops* rw) {
    return static_cast<Sint64>(out_of(rw).bytes.size());
}

// Seeking past the end is allowed; the next write fills the gap with zeros.
Sint64 memory_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemoryOut& m = out_of(rw);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? static_cast<Sint64>(m.at)
                                          : static_cast<Sint64>(m.bytes.size());
    if (base + offset < 0) return SDL_SetError("seek before the start");
    m.at = static_cast<std::size_t>(base + offset);
    return static_cast<Sint64>(m.at);
}

size_t memory_read(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}

size_t memory_write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    MemoryOut& m = out_of(rw);
    const std::size_t n = size * count;
    // Grows only when the write passes the end, so bytes rewritten after a seek back replace the
    // old ones.
    if (m.at + n > m.bytes.size()) m.bytes.resize(m.at + n);
    std::memcpy(m.bytes.data() + m.at, data, n);
    m.at += n;
    return count;
}

// Frees the stream alone: the MemoryOut belongs to write_png_file(), which reads it after the
// close.
int memory_close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

} // namespace

// Needs 24 bytes: 8 of signature, 4 each of length and name, 4 each of width and height. The
// outputs are untouched on failure.
bool png_size(std::string_view bytes, std::uint32_t& width, std::uint32_t& height) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    // The signature, then the IHDR chunk first: its length (13), its name, width and height.
    if (bytes.size() < 24 || bytes.substr(0, 8) != std::string_view(kSignature, 8) ||
        big_endian(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR")
        return false;
    width = big_endian(bytes, 16);
    height = big_endian(bytes, 20);
    return true;
}

bool read_png_file(const std::filesystem::path& file, Pixels& out, std::string& why) {
    std::string bytes;
    if (!read_regular_file(file, kPictureFileLimit, bytes, why)) return false;
    std::uint32_t w = 0, h = 0;
    if (!png_size(bytes, w, h)) {
        why = "not a PNG file";
        return false;
    }
    if (w == 0 || h == 0 || w > kMostPictureSide || h > kMostPictureSide) {
        why = std::to_string(w) + " x " + std::to_string(h) + " pixels; a picture may be at most " +
              std::to_string(kMostPictureSide) + " on a side";
        return false;
    }
    // The stream borrows `bytes`, which must live until decoding ends.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 hands the stream over: it is closed whether or not decoding works.
    SDL_Surface* raw = rw ? IMG_LoadTyped_RW(rw, 1, "PNG") : nullptr;
    // The format names a packed 32-bit value; on a little-endian machine its bytes lie in the
    // order R, G, B, A.
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
    if (raw) SDL_FreeSurface(raw);
    if (!s) {
        why = IMG_GetError();
        return false;
    }
    // Rows may be padded; pack them.
    out.width = s->w;
    out.height = s->h;
    out.rgba.assign(static_cast<std::size_t>(s->w) * s->h * 4, 0);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * s->w * 4],
                    static_cast<unsigned char*>(s->pixels) +
                        static_cast<std::ptrdiff_t>(y) * s->pitch,
                    static_cast<std::size_t>(s->w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

bool write_png_file(SDL_Surface* surface, const std::filesystem::path& file, std::string& why) {
    if (!surface) {
        why = "no picture to write";
        return false;
    }
    MemoryOut memory;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        why = SDL_GetError();
        return false;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = memory_size;
    rw->seek = memory_seek;
    rw->read = memory_read;
    rw->write = memory_write;
    rw->close = memory_close;
    rw->hidden.unknown.data1 = &memory;
    // The stream is closed here even on failure, so `rw` must not be used afterwards.
    const bool encoded = IMG_SavePNG_RW(surface, rw, 1) == 0;
    if (!encoded || memory.bytes.empty()) {
        why = IMG_GetError();
        return false;
    }
    return write_whole_file(file, memory.bytes, why);
}

} // namespace kerbside::render
