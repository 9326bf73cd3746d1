# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it wrote the packages (CPACK_POST_BUILD_SCRIPTS). CMake 3.25's
# debug-symbols package lists its files in md5sums by their path in the build tree, so that
# dpkg --verify would find none of them; this rewrites the list with the installed paths and the
# package around it, and points its documentation folder at the game's, as Debian's own
# debug-symbols packages do (the copyright and changelog are the game's).
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.ddeb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${DPKG_DEB} -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX MATCH "\nPackage: ([^\n]*)" _ "\n${control}")
    set(name "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\nDepends: ([^ \n]*)" _ "\n${control}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${CMAKE_MATCH_1}" "${tree}/usr/share/doc/${name}" SYMBOLIC)
    # Every file of the tree, by its installed path, as dpkg lists them.
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
    list(FILTER files EXCLUDE REGEX "^DEBIAN/")
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
        if(IS_SYMLINK "${tree}/${f}")
            continue()
        endif()
        file(MD5 "${tree}/${f}" sum)
        string(APPEND sums "${sum}  ${f}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz -b "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
