// Reading the game's own JSON files (scenes, templates, levels, lists, picture recipes): comments
// allowed, and whatever a damaged or hand-edited file holds becomes one LoadError naming the file
// and, where it can, the line and column.
#pragma once

#include "platform/runtime/load_error.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>

namespace kerbside {

// Arrays and objects nest at most this deep. A scene needs two levels per nested object and
// objects nest at most 64 deep; every walk over a document (copies, template merges) recurses,
// so the limit keeps it far from the end of the stack.
inline constexpr int kJsonDepthLimit = 200;

// Larger than any scene, level or list the game ships by three orders of magnitude.
inline constexpr std::uintmax_t kJsonFileLimit = 16u << 20;

// Parses `text`, naming `label` in the error: not valid JSON (line, column), nested deeper than
// kJsonDepthLimit, or a number past what a float holds (no field of the game takes one).
nlohmann::json parse_json_text(const std::string& text, const std::string& label);

// Reads a regular file of at most kJsonFileLimit bytes; a folder, a named pipe or an unreadable
// file is an error naming `label`.
std::string read_text_file(const std::filesystem::path& file, const std::string& label);

// read_text_file, then parse_json_text.
nlohmann::json read_json_file(const std::filesystem::path& file, const std::string& label);

// A scene, template or level file is named by a plain name (letters, digits, _ and -), so that no
// name in a file reaches a file outside its folder ("../x", "/etc/x", "a\\b").
bool plain_file_name(const std::string& name);

// "line 3, column 7" of a byte offset into `text`.
std::string line_col(const std::string& text, std::size_t byte);

} // namespace kerbside
