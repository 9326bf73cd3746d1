// SPDX-License-Identifier: GPL-3.0-or-later
// The font files the game draws its text with, found through fontconfig the way every other
// program on the desktop finds its fonts: DejaVu Sans when it is installed (the package depends
// on it), else the sans-serif face the system's font configuration offers instead.
#pragma once

#include <string>

namespace kerbside::render {

// The file of the regular (or bold) face; asked of fontconfig once per process. Empty when
// fontconfig knows no scalable sans-serif font at all.
const std::string& font_file(bool bold);

} // namespace kerbside::render
