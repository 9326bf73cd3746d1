// Pictures as files. A PNG is read through the game's one checked file reader and its size is
// taken from its header before a pixel is decoded, so that neither a pipe nor a small file that
// claims 30000 x 30000 pixels can hang or exhaust the game. PNGs the game writes (a screenshot,
// a level map) are encoded in memory and written through the checked writer, so that a full
// disk is reported.
#pragma once

#include "render/picture_cache.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace kerbside::render {

// The largest picture the game decodes, on each side: twice what the renderer ever uploads of
// one picture (2048), and 64 MB of pixels at most.
inline constexpr std::uint32_t kMostPictureSide = 4096;
// A PNG of kMostPictureSide squared pixels compresses to far less, even of noise.
inline constexpr std::uintmax_t kPictureFileLimit = 64u << 20;

// The width and height a PNG's header gives; false when the bytes do not start as a PNG does.
bool png_size(std::string_view bytes, std::uint32_t& width, std::uint32_t& height);

// Reads and decodes a PNG file into straight-alpha RGBA rows. False, with `why`, for a file
// the checked reader refuses, one that is no PNG, one larger than kMostPictureSide on a side,
// or one the decoder cannot read.
bool read_png_file(const std::filesystem::path& file, Pixels& out, std::string& why);

// Encodes the surface as a PNG and writes it as `file`; false, with `why`, when either fails.
bool write_png_file(SDL_Surface* surface, const std::filesystem::path& file, std::string& why);

} // namespace kerbside::render
