# Read by cpack once per generator: the Debian package holds the system layout, the
# archive the portable folder.
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_COMPONENTS_ALL Portable)
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_LINESHIFT_PORTABLE_NAME}")
    # Unpacks into one folder of that name.
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    # One package per component: lineshift, and python3-lineshift when the module is built.
    set(CPACK_COMPONENTS_ALL ${CPACK_LINESHIFT_DEB_COMPONENTS})
    set(CPACK_COMPONENTS_GROUPING IGNORE)
endif()
