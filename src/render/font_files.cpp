// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/font_files.hpp"

#include <fontconfig/fontconfig.h>

namespace kerbside::render {

namespace {

// Returns the path of the best match for the weight, or an empty string when fontconfig does not
// start or the match is not a scalable font with a file.
std::string ask_fontconfig(bool bold) {
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    // Values added under one key keep their order, so DejaVu Sans is preferred to the generic
    // family.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    FcBool scalable = FcFalse;
    // The path belongs to `match`, so it is copied before the pattern is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

} // namespace

// The first call looks up both weights, whichever is asked for.
const std::string& font_file(bool bold) {
    static const std::string regular = ask_fontconfig(false);
    static const std::string heavy = ask_fontconfig(true);
    return bold ? heavy : regular;
}

} // namespace kerbside::render
