// PNG files as the game reads and writes them: measured from their header before they are
// decoded, read only from regular files, and written so that a full disk is reported.
#include "render/picture_file.hpp"

#include "platform/runtime/file_io.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kerbside::render {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The bit-by-bit CRC-32 that PNG chunks carry: the register starts as all ones and is inverted at
// the end. For each bit shifted out, `0u - (c & 1u)` is all ones or zero, so the polynomial is
// mixed in only when that bit was set.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG stores its numbers most significant byte first: 4097 (0x1001) becomes 00 00 10 01. The four
// bytes from `at` must already exist, as the string is not grown.
void put_big_endian(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

class PictureFileTest : public ::testing::Test {
protected:
    PictureFileTest() {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable string; `dir_`
        // stays empty if it fails.
        std::string pattern = (fs::temp_directory_path() / "kerbside-png-XXXXXX").string();
        if (::mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~PictureFileTest() override { fs::remove_all(dir_); }

    // A 2 x 2 checker, red and blue, as the game's own writer encodes it.
    std::string checker_png() {
        // On a little-endian machine this packed format lies in memory as R, G, B, A, the order of
        // the bytes in `px`.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ABGR8888);
        const unsigned char px[16] = {255, 0, 0,   255, 0,   0, 255, 255,
                                      0,   0, 255, 255, 255, 0, 0,   255};
        SDL_LockSurface(s);
        // Rows are copied one by one because the surface's pitch may be wider than the 8 bytes of
        // two pixels.
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<unsigned char*>(s->pixels) + y * s->pitch, px + y * 8, 8);
        SDL_UnlockSurface(s);
        std::string why, bytes;
        const fs::path file = dir_ / "checker.png";
        EXPECT_TRUE(write_png_file(s, file, why)) << why;
        SDL_FreeSurface(s);
        EXPECT_TRUE(read_regular_file(file, 1 << 20, bytes, why)) << why;
        return bytes;
    }
    // The same file with a header that claims another size (its checksum made right again).
    static std::string claiming(std::string png, std::uint32_t w, std::uint32_t h) {
        // After the 8-byte signature come the header chunk's length (8), type (12), width (16),
        // height (20), five more bytes and the checksum (29). The checksum covers type and data, 4
        // + 13 = 17 bytes from 12, so it is worked out after both sizes are in.
        put_big_endian(png, 16, w);
        put_big_endian(png, 20, h);
        put_big_endian(png, 29, crc32(std::string_view(png).substr(12, 17)));
        return png;
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        std::string why;
        EXPECT_TRUE(write_whole_file(dir_ / name, bytes, why)) << why;
        return dir_ / name;
    }

    fs::path dir_;
};

TEST_F(PictureFileTest, APngIsDecodedAndAnythingElseIsRefusedBeforeDecoding) {
    const std::string png = checker_png();
    // Signature and header chunk take 8 + 25 = 33 bytes, so `claiming` writes within the string.
    ASSERT_GT(png.size(), 33u);
    Pixels p;
    std::string why;
    ASSERT_TRUE(read_png_file(file("good.png", png), p, why)) << why;
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(std::vector<unsigned char>(p.rgba.begin(), p.rgba.begin() + 8),
              (std::vector<unsigned char>{255, 0, 0, 255, 0, 0, 255, 255}));

    // Neither of these can simply be read to its end: a pipe without a writer blocks whoever opens
    // it, and /dev/zero never ends.
    const fs::path pipe = dir_ / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path zero = dir_ / "zero.png";
    fs::create_symlink("/dev/zero", zero);
    struct Case {
        fs::path file;
        const char* why;
    };
    const Case cases[] = {
        {file("huge.png", claiming(png, 30000, 30000)),
         "30000 x 30000 pixels; a picture may be at most 4096 on a side"},
        {file("wide.png", claiming(png, 4097, 1)),
         "4097 x 1 pixels; a picture may be at most 4096 on a side"},
        {file("none.png", claiming(png, 0, 2)), "0 x 2 pixels"},
        {file("text.png", "not a picture at all, only words"), "not a PNG file"},
        {file("short.png", png.substr(0, 20)), "not a PNG file"},
        {pipe, "a named pipe, not a file"},
        {zero, "a device, not a file"},
        {dir_, "a folder, not a file"},
    };
    for (const Case& c : cases) {
        // Cleared so that the message of the case before cannot satisfy this one.
        why.clear();
        EXPECT_FALSE(read_png_file(c.file, p, why)) << c.file;
        EXPECT_THAT(why, HasSubstr(c.why)) << c.file;
    }
    // A header of a size it may have over data that is cut short: the decoder says no.
    why.clear();
    // 40 bytes keep the whole 33-byte header and only 7 bytes of the next chunk.
    EXPECT_FALSE(read_png_file(file("cut.png", png.substr(0, 40)), p, why));
    EXPECT_FALSE(why.empty());
}

TEST_F(PictureFileTest, WritingToAFullDiskIsReported) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888);
    std::string why;
    // /dev/full opens normally and fails only when written to, whereas the missing folder below
    // fails at opening.
    EXPECT_FALSE(write_png_file(s, "/dev/full", why));
    EXPECT_EQ(why, "No space left on device");
    why.clear();
    EXPECT_FALSE(write_png_file(s, dir_ / "no" / "such" / "folder.png", why));
    EXPECT_EQ(why, "No such file or directory");
    SDL_FreeSurface(s);
}

} // namespace
} // namespace kerbside::render
