# Packages: a Debian package of the system layout and a portable .tar.gz of the program's
# folder. packaging/cpack_generator.cmake picks the install component for each generator.
set(CPACK_PACKAGE_NAME lineshift)
set(CPACK_PACKAGE_VENDOR "${LINESHIFT_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${LINESHIFT_AUTHOR} <${LINESHIFT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${LINESHIFT_SUMMARY}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${LINESHIFT_SITE}")
# The extended description, in lines that fit a terminal (an empty line separates paragraphs).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Lineshift converts files in batches: HTML to plain text, every line stripped"
    "of its tag mark-up and the lines left empty dropped, and plain text to simple"
    "HTML pages, the lines wrapped into a fixed page template."
    ""
    "It has a Qt window with a conversion queue, English and Chinese captions and"
    "a settings file, and the command-line front end lineshift-cli, which also"
    "converts many files at a time, whole folder trees and standard input.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_generator.cmake)
# Run on the staged files of each package before it is made.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack_pre_build.cmake)

# One package per generator, each of the components chosen for it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_PACKAGE_NAME lineshift)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME lineshift)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 libraries come from dpkg-shlibdeps; the font of the window's captions is listed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")

# The Python module, when built, is a package of its own: python3-lineshift, for the python3
# it was built against (an extension module is made for one Python version).
if(TARGET lineshift_python)
    set(CPACK_LINESHIFT_DEB_COMPONENTS Runtime Python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lineshift)
    set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${next_minor})")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed")
    string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
        "${LINESHIFT_SUMMARY}, from Python 3"
        "The Python 3 module lineshift converts HTML to text and text to HTML pages,"
        "in memory and in files, as lineshift-cli does, with the GIL released so"
        "that threads convert in parallel. lineshift.dask converts a folder tree on"
        "a Dask cluster.")
    # Each package's own fields: the general ones would also land in python3-lineshift.
    set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
    unset(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
else()
    set(CPACK_LINESHIFT_DEB_COMPONENTS Runtime)
endif()

set(CPACK_LINESHIFT_PORTABLE_NAME "lineshift-${PROJECT_VERSION}-portable-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)
