# Files that every package carries the way Debian wants them.

# Notes that the install rules name files the target TARGET makes, so that building the
# programs alone (the build preset "programs", ./run.sh) makes them too and installing works
# right after it.
function(lineshift_installs_made_files target)
    set_property(GLOBAL APPEND PROPERTY LINESHIFT_MADE_FOR_INSTALL ${target})
endfunction()

# Installs a manual page compressed with gzip -9n (no name, no time stamp) into MANDIR/man1,
# and, for the portable folder, as it is into man/.
function(lineshift_install_man_page source)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing the manual page ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "${name}" id)
    add_custom_target(lineshift_man_${id} ALL DEPENDS ${compressed})
    lineshift_installs_made_files(lineshift_man_${id})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${source} DESTINATION man COMPONENT Portable EXCLUDE_FROM_ALL)
endfunction()

# Installs share/doc/PACKAGE/copyright (machine-readable, with the licence text) and
# share/doc/PACKAGE/changelog.gz (from CHANGELOG.md) with the given install component.
function(lineshift_install_package_docs package component)
    set(dir ${PROJECT_BINARY_DIR}/package-docs/${package})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${dir}/copyright @ONLY)
    set(script ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.cmake)
    add_custom_command(OUTPUT ${dir}/changelog.gz
        COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                -DOUTPUT=${dir}/changelog.gz -DPACKAGE=${package}
                "-DMAINTAINER=${LINESHIFT_AUTHOR} <${LINESHIFT_EMAIL}>" -P ${script}
        DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${script}
        COMMENT "Writing the Debian changelog of ${package}"
        VERBATIM)
    add_custom_target(lineshift_docs_${package} ALL DEPENDS ${dir}/changelog.gz)
    lineshift_installs_made_files(lineshift_docs_${package})
    install(FILES ${dir}/copyright ${dir}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
