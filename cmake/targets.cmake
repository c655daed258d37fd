# What every target of ours shares: the warnings it is compiled with and the folder of headers
# it offers to the targets that link it.

# The warnings every target of ours is compiled with. CMAKE_COMPILE_WARNING_AS_ERROR (set by
# the presets) makes them errors; configuring with --compile-no-warning-as-error lifts that.
add_library(lineshift_warnings INTERFACE)
target_compile_options(lineshift_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)

# Qt targets: text never comes from bytes without saying how they are decoded, and never goes
# back to bytes without saying how they are encoded.
add_library(lineshift_qt_strings INTERFACE)
target_compile_definitions(lineshift_qt_strings INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY)

# lineshift_headers(TARGET FOLDER): TARGET offers the headers of the source folder
# FOLDER (a path below the project root, such as convert or tests) to itself and to what links
# it, spelt "FOLDER/name.h", and no other folder. The include folder it exports holds only a
# link named FOLDER to that source folder, so a header of a folder that a target does not link
# cannot be found.
function(lineshift_headers target folder)
    set(dir ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${dir}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${dir})
endfunction()

# Fails the configuration when a target built from our sources does not link
# lineshift_warnings, so that a new target cannot go without them.
function(lineshift_check_warnings directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        # Targets made only of generated sources (Qt's resource objects) are not ours.
        get_target_property(sources ${target} SOURCES)
        set(ours FALSE)
        foreach(source IN LISTS sources)
            string(FIND "${source}" "${PROJECT_BINARY_DIR}/" position)
            if(NOT position EQUAL 0)
                set(ours TRUE)
            endif()
        endforeach()
        if(ours)
            get_target_property(links ${target} LINK_LIBRARIES)
            if(NOT "lineshift_warnings" IN_LIST links)
                message(FATAL_ERROR "${target} does not link lineshift_warnings: add "
                                    "target_link_libraries(${target} PRIVATE lineshift_warnings)")
            endif()
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        lineshift_check_warnings(${subdirectory})
    endforeach()
endfunction()
