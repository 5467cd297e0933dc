# Installing and packaging tavo, and the sample screen of the documentation.
#
#   cmake --install build/release --prefix /usr/local    tavo and tavo-screens, their manual
#                                                       pages, their completions, the documents,
#                                                       the MIME types and the thumbnailer
#   tools/make-packages.sh                              every package, as released
#   cd build/release && cpack                           the packages, from a build configured
#                                                       with -DTAVO_PAGE=build/web/index.html
#
# Every package holds the three tools: tavo, tavo-screens and the browser
# page (the web preset's build/web/index.html, built apart, as WebAssembly:
# TAVO_PAGE names it). On Linux the packages are a .deb and a .tar.gz; in a
# Windows build a .zip holding tavo.exe, tavo-screens.exe and tavo.html.
# The version of every package is the project's version.
# With SOURCE_DATE_EPOCH set, a package's bytes depend only on the sources,
# the tools and that time: not on the folder, the file system, the user, the
# umask or the time zone.

include(GNUInstallDirs)

# The sample screen that the README's pictures show beside the test card.
add_executable(make_sample EXCLUDE_FROM_ALL tools/sample.cpp)
target_link_libraries(make_sample PRIVATE tavo_core tavo_warnings)

# The installed programs' own objects hold no path of the machine that built
# them (in debugging information, for instance), so that the same sources
# give the same executables in any folder: every target compiled here, the
# programs and all their libraries.
get_property(tavo_targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(part IN LISTS tavo_targets)
    get_target_property(type ${part} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
        target_compile_options(${part} PRIVATE
            -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
            -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
    endif()
endforeach()

# The browser page, built apart (it is WebAssembly: the web preset), one
# self-contained HTML file. A plain install leaves it out when it is not
# named; a package never does: CPack stops.
set(TAVO_PAGE "" CACHE FILEPATH
    "The browser page to install, the web preset's build/web/index.html; every package holds it")
if(TAVO_PAGE AND NOT EXISTS "${TAVO_PAGE}")
    message(FATAL_ERROR "TAVO_PAGE: no ${TAVO_PAGE} (cmake --preset web && cmake --build --preset web builds it)")
endif()
if(NOT TAVO_PAGE)
    message(STATUS "The browser page is not installed: -DTAVO_PAGE=build/web/index.html installs it (a package needs it)")
    set(CPACK_CUSTOM_INSTALL_VARIABLES TAVO_PACKAGING=ON)
    install(CODE [[
        if(TAVO_PACKAGING)
            message(FATAL_ERROR "A package holds the browser page: configure with -DTAVO_PAGE=build/web/index.html, or run tools/make-packages.sh")
        endif()]])
endif()

# Modes of the installed files, whatever the umask. (The folders that an
# install makes follow the umask; in the packages, cmake/repack.cmake makes
# them rwxr-xr-x.)
set(tavo_program_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(tavo_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The licence, in the machine-readable copyright format of Debian: the
# copyright line and the text of LICENSE, each line indented, blank ones
# as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tavo_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT tavo_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
endif()
set(tavo_copyright "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" tavo_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " tavo_license_text " ${tavo_license_text}")

# The programs installed, each with its manual page and bash completion.
set(tavo_programs tavo tavo-screens)

# The bash completions, where bash-completion looks for a command's own.
if(NOT WIN32)
    list(TRANSFORM tavo_programs PREPEND tools/bash-completion/ OUTPUT_VARIABLE completions)
    install(FILES ${completions} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tavo developers")
set(CPACK_PACKAGE_CONTACT "tavo developers <${TAVO_CONTACT}>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

if(WIN32)
    # A folder to unpack anywhere: the program and what to read about it,
    # under the names the README's links use (docs/: the other documents
    # and the pictures).
    # scr2bmp.bat is the manual's recipe for a whole folder under cmd.
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/scr2bmp.bat
        COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/docs/tavo.1.md -DNAME=bat
            -DOUTPUT=${PROJECT_BINARY_DIR}/scr2bmp.bat -DCRLF=ON -P ${PROJECT_SOURCE_DIR}/cmake/recipe-file.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/tavo.1.md ${PROJECT_SOURCE_DIR}/cmake/recipe-file.cmake
        COMMENT "Writing scr2bmp.bat" VERBATIM)
    add_custom_target(tavo_scr2bmp ALL DEPENDS ${PROJECT_BINARY_DIR}/scr2bmp.bat)
    install(TARGETS ${tavo_programs} RUNTIME DESTINATION . PERMISSIONS ${tavo_program_permissions})
    install(FILES README.md CHANGELOG.md LICENSE ${PROJECT_BINARY_DIR}/scr2bmp.bat
        DESTINATION . PERMISSIONS ${tavo_file_permissions})
    if(TAVO_PAGE)
        install(FILES ${TAVO_PAGE} DESTINATION . RENAME tavo.html PERMISSIONS ${tavo_file_permissions})
    endif()
    install(DIRECTORY docs/ DESTINATION docs
        FILE_PERMISSIONS ${tavo_file_permissions} FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
else()
    # Where Debian wants them: the manual pages and the changelog compressed
    # with gzip -9n (no name, no time stamp in the file), the changelog in
    # Debian's form, the licence as the copyright file.
    find_program(TAVO_GZIP gzip REQUIRED)
    set(docs ${PROJECT_BINARY_DIR}/installed-docs)
    set(manuals "")
    foreach(program IN LISTS tavo_programs)
        add_custom_command(OUTPUT ${docs}/${program}.1.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/${program}.1 ${docs}/${program}.1
            COMMAND ${TAVO_GZIP} -9nf ${docs}/${program}.1
            DEPENDS ${PROJECT_SOURCE_DIR}/docs/${program}.1
            COMMENT "Compressing the manual page of ${program}" VERBATIM)
        list(APPEND manuals ${docs}/${program}.1.gz)
    endforeach()
    add_custom_command(OUTPUT ${docs}/changelog.gz
        COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${docs}/changelog
            -DPACKAGE=${CPACK_PACKAGE_NAME} -DMAINTAINER=${CPACK_PACKAGE_CONTACT}
            -P ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
        COMMAND ${TAVO_GZIP} -9nf ${docs}/changelog
        DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
        COMMENT "Writing the changelog in Debian's form" VERBATIM)
    add_custom_command(OUTPUT ${docs}/README.md
        COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${docs}/README.md
            -P ${PROJECT_SOURCE_DIR}/cmake/installed-readme.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/installed-readme.cmake
        COMMENT "Writing the installed README" VERBATIM)
    add_custom_target(tavo_installed_docs ALL
        DEPENDS ${manuals} ${docs}/changelog.gz ${docs}/README.md)

    install(TARGETS ${tavo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${tavo_program_permissions})
    # Stripped (as CPack does), the executables lose the compilers' version
    # notes too, as Debian's own packages do.
    if(CMAKE_OBJCOPY)
        foreach(program IN LISTS tavo_programs)
            install(CODE "
                if(CMAKE_INSTALL_DO_STRIP)
                    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
                        COMMAND_ERROR_IS_FATAL ANY)
                endif()")
        endforeach()
    endif()
    install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 PERMISSIONS ${tavo_file_permissions})
    # The desktop's part: the MIME types of the files tavo reads, and the
    # thumbnailer that file managers run for them. In the .deb, dpkg's
    # trigger on share/mime/packages (shared-mime-info's own) runs
    # update-mime-database; after a plain install, run it by hand.
    install(FILES share/mime/packages/tavo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        PERMISSIONS ${tavo_file_permissions})
    install(FILES share/thumbnailers/tavo.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers
        PERMISSIONS ${tavo_file_permissions})
    if(TAVO_PAGE)
        install(FILES ${TAVO_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tavo RENAME tavo.html
            PERMISSIONS ${tavo_file_permissions})
    endif()
    install(FILES ${docs}/README.md ${docs}/changelog.gz ${PROJECT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${tavo_file_permissions})
    # What the README links to, under the same names beside it.
    install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILE_PERMISSIONS ${tavo_file_permissions} FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

    # lintian's overrides, for the page and, in a static build, for the
    # executables; installed only where lintian looks for them: under /usr,
    # as in the .deb.
    set(overrides packaging/lintian-overrides)
    if(TAVO_STATIC AND NOT TAVO_SANITIZE)
        list(APPEND overrides packaging/lintian-overrides-static)
    endif()
    set(tavo_overrides "")
    foreach(part IN LISTS overrides)
        file(READ ${PROJECT_SOURCE_DIR}/${part} text)
        string(APPEND tavo_overrides "${text}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${part})
    endforeach()
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/lintian-overrides CONTENT "${tavo_overrides}" @ONLY)
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/lintian/overrides\" TYPE FILE
                 RENAME tavo FILES \"${PROJECT_BINARY_DIR}/lintian-overrides\")
        endif()")
endif()

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "tavo converts one ZX Spectrum screen dump (6912 bytes of display\n"
    "memory, or the 6144-byte bitmap alone) into a 256 x 192 BMP of 4 bits\n"
    "per pixel with a fixed 16-colour palette. Switches invert the picture,\n"
    "make it black and white, or turn bright on or off in every cell.\n"
    "tavo-screens writes every screen of ZX Spectrum tapes and snapshots\n"
    "(.tap, .tzx, .sna, .z80, .szx) as the same BMPs, or as screen dumps,\n"
    "or as PNGs at any of eight sizes, a flashing screen animated; it is the\n"
    "thumbnailer of these files in file managers, whose MIME types it adds.\n"
    "The package holds the browser page too, /usr/share/tavo/tavo.html:\n"
    "screen dumps, tapes and snapshots converted in a web browser, from one\n"
    "file that fetches nothing.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
# CPack honours SOURCE_DATE_EPOCH for the time stamps, but the order of the
# files in the .tar.gz and the .zip follows the file system, the .zip holds
# the builder's user and group, and the .deb's Installed-Size counts the
# folders' sizes on disk. cmake/repack.cmake rewrites each package so that
# none of that shows.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/repack.cmake)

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
# The ROMs tavo-screens' emulated load of a tape reads, where they are.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "opense-basic, spectrum-roms")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
if(TAVO_STATIC AND NOT TAVO_SANITIZE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Built for another machine: CPack would name this machine's architecture.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")   # 32-bit ARM with hardware floating point
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(s390x|ppc64el|riscv64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
    else()
        message(WARNING "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: the .deb will name this machine's")
    endif()
endif()

include(CPack)
