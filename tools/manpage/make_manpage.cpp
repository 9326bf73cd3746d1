// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the manual page kerbside.6 from the game's own table of flags, the one --help prints.
//   make_manpage OUT.6 DATA_DIR DATE
#include "app/core/options.hpp"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_manpage OUT.6 DATA_DIR DATE\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << kerbside::man_page(argv[2], argv[3]);
    out.close();
    if (!out) {
        std::cerr << "make_manpage: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
