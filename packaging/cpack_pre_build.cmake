# Run by cpack on the staged files of each package before the package is made.
#
# Every ELF file loses the .comment and .note sections (the compiler's version strings), as
# dh_strip does for Debian packages; shared objects also lose the symbols nothing links to.
#
# In the portable folder the program becomes lineshift.bin and "lineshift" is the start script
# that checks for the system's libraries first (staged as lineshift.bin by packaging/). The settings file's name follows the program's
# (lineshift.bin keeps lineshift.ini), and the program's folder stays the same.
find_program(strip_program strip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    set(options --remove-section=.comment --remove-section=.note)
    if(file MATCHES "\\.so(\\.[0-9]+)*$")
        list(APPEND options --strip-unneeded)
    endif()
    execute_process(COMMAND ${strip_program} ${options} "${file}" COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(name "${file}" NAME)
    get_filename_component(dir "${file}" DIRECTORY)
    if(CPACK_GENERATOR STREQUAL "TGZ" AND name STREQUAL "lineshift"
       AND EXISTS "${dir}/lineshift.bin")
        # cpack packs the names it staged, so the two staged files swap their contents.
        file(RENAME "${file}" "${dir}/lineshift.swap")
        file(RENAME "${dir}/lineshift.bin" "${file}")
        file(RENAME "${dir}/lineshift.swap" "${dir}/lineshift.bin")
    endif()
endforeach()
