# Writes the Debian changelog of one package from CHANGELOG.md, compressed as Debian wants it
# (gzip -9n: no name, no time stamp, so that the package builds reproducibly).
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog.gz -DPACKAGE=NAME -DMAINTAINER="A <a@b>" -P
# Each "## VERSION (YYYY-MM-DD)" heading starts an entry; a "- " line starts an item and the
# indented lines after it continue it.
file(STRINGS ${INPUT} lines ENCODING UTF-8)
set(text "")
set(entry_open FALSE)
set(trailer "")
foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
        set(version ${CMAKE_MATCH_1})
        set(day ${CMAKE_MATCH_2})
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${day} 12:00"
                        OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
        set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
        set(entry_open TRUE)
    elseif(line MATCHES "^## ")
        message(FATAL_ERROR "${INPUT}: a heading that is not \"## VERSION (YYYY-MM-DD)\": ${line}")
    elseif(entry_open AND line MATCHES "^- (.*)$")
        string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(entry_open AND line MATCHES "^  +(.*)$")
        string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
if(NOT entry_open)
    message(FATAL_ERROR "${INPUT}: no \"## VERSION (YYYY-MM-DD)\" entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" text "${text}${trailer}")
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(WRITE ${dir}/changelog "${text}")
execute_process(COMMAND gzip -9n -f ${dir}/changelog COMMAND_ERROR_IS_FATAL ANY)
if(NOT "${dir}/changelog.gz" STREQUAL "${OUTPUT}")
    file(RENAME ${dir}/changelog.gz ${OUTPUT})
endif()
