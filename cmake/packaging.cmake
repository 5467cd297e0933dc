# Installing and packaging tavo, and the sample screen of the documentation.
#
#   cmake --install build/release --prefix /usr/local    tavo, its manual page
#   cd build/release && cpack                           the packages
#
# On Linux the packages are a .deb and a .tar.gz; in a Windows build a .zip
# holding tavo.exe. The version of every package is the project's version.

include(GNUInstallDirs)

# The sample screen that the README's pictures show beside the test card.
add_executable(make_sample EXCLUDE_FROM_ALL tools/sample.cpp)
target_link_libraries(make_sample PRIVATE tavo_core tavo_warnings)

if(WIN32)
    # A folder to unpack anywhere: the program and what to read about it.
    install(TARGETS tavo RUNTIME DESTINATION .)
    install(FILES README.md CHANGELOG.md DESTINATION .)
else()
    install(TARGETS tavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES docs/tavo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The bash completion, where bash-completion looks for a command's own.
if(NOT WIN32)
    install(FILES tools/bash-completion/tavo DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tavo developers")
set(CPACK_PACKAGE_CONTACT "tavo developers <${TAVO_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "tavo converts one ZX Spectrum screen dump (6912 bytes of display\n"
    "memory, or the 6144-byte bitmap alone) into a 256 x 192 BMP of 4 bits\n"
    "per pixel with a fixed 16-colour palette. Switches invert the picture,\n"
    "make it black and white, or turn bright on or off in every cell.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_GENERATOR "DEB;TGZ")
endif()

# The .deb: the Debian package file name, and the libraries it needs. The
# static executable needs none; a dynamic one gets its list from the
# libraries it is linked with.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
if(TAVO_STATIC AND NOT TAVO_SANITIZE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
