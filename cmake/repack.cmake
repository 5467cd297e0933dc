# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# each package is made again from its own content, so that its bytes depend
# on nothing but the files in it and SOURCE_DATE_EPOCH.
#
# The modes of files are the ones the install rules give; every folder is
# made rwxr-xr-x (CPack makes them with the builder's umask).
#
#   .deb     dpkg-deb, which sorts the files, gives them to root and takes
#            its time stamps from SOURCE_DATE_EPOCH; Installed-Size counted
#            from the files themselves
#   .tar.gz  GNU tar, files sorted by name, owned by root, then gzip -9n
#   .zip     Info-ZIP's zip, files sorted by name, without the extra fields
#            that hold the builder's user and group; the times CPack gave
#            them (SOURCE_DATE_EPOCH), written as UTC
#
# A tool that is missing leaves that package as CPack made it, with a warning.

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch STREQUAL "" AND NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
endif()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "repack: `${command}` failed: ${status}")
    endif()
endfunction()

function(tool_missing package tool)
    get_filename_component(name "${package}" NAME)
    message(WARNING "${tool} not found: ${name} is left as CPack made it, its bytes may depend on the build folder's file system")
endfunction()

# The files below a folder, sorted by name, relative to it.
function(files_below folder result)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
    list(SORT files)
    set(${result} ${files} PARENT_SCOPE)
endfunction()

# Every folder below and the folder itself rwxr-xr-x.
function(open_folders folder)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${folder}/*")
    foreach(entry IN ITEMS "${folder}" LISTS entries)
        if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
            file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endif()
    endforeach()
endfunction()

function(repack_deb package work)
    find_program(DPKG_DEB dpkg-deb)
    if(NOT DPKG_DEB)
        tool_missing("${package}" dpkg-deb)
        return()
    endif()
    run(${DPKG_DEB} --raw-extract "${package}" "${work}/root")

    # Installed-Size in KiB as dpkg-gencontrol counts it: each file its size
    # rounded up, each folder and link 1.
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${work}/root" "${work}/root/*")
    set(size 0)
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^DEBIAN(/|$)")
            continue()
        elseif(IS_SYMLINK "${work}/root/${entry}" OR IS_DIRECTORY "${work}/root/${entry}")
            math(EXPR size "${size} + 1")
        else()
            file(SIZE "${work}/root/${entry}" bytes)
            math(EXPR size "${size} + (${bytes} + 1023) / 1024")
        endif()
    endforeach()
    file(READ "${work}/root/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
    file(WRITE "${work}/root/DEBIAN/control" "${control}")
    open_folders("${work}/root")

    file(REMOVE "${package}")
    run(${DPKG_DEB} --root-owner-group -Zgzip -z9 --build "${work}/root" "${package}")
endfunction()

function(repack_tgz package work)
    find_program(TAR tar)
    find_program(GZIP gzip)
    if(TAR)
        execute_process(COMMAND ${TAR} --version OUTPUT_VARIABLE version)
    endif()
    if(NOT TAR OR NOT version MATCHES "GNU tar" OR NOT GZIP)
        tool_missing("${package}" "GNU tar or gzip")
        return()
    endif()
    file(MAKE_DIRECTORY "${work}/root")
    run(${TAR} -xpf "${package}" -C "${work}/root")
    open_folders("${work}/root")
    set(times "")
    if(NOT epoch STREQUAL "")
        set(times --mtime=@${epoch})
    endif()
    file(GLOB top RELATIVE "${work}/root" "${work}/root/*")
    execute_process(
        COMMAND ${TAR} --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner ${times}
                -C "${work}/root" ${top}
        COMMAND ${GZIP} -9n
        OUTPUT_FILE "${work}/package.tar.gz"
        RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "repack: tar | gzip failed for ${package}: ${statuses}")
    endif()
    file(RENAME "${work}/package.tar.gz" "${package}")
endfunction()

function(repack_zip package work)
    find_program(ZIP zip)
    if(NOT ZIP)
        tool_missing("${package}" zip)
        return()
    endif()
    file(MAKE_DIRECTORY "${work}/root")
    run(${CMAKE_COMMAND} -E chdir "${work}/root" ${CMAKE_COMMAND} -E tar xf "${package}")
    files_below("${work}/root" files)
    foreach(file IN LISTS files)
        if(file MATCHES "[.]exe$")
            file(CHMOD "${work}/root/${file}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        else()
            file(CHMOD "${work}/root/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        endif()
    endforeach()
    list(JOIN files "\n" list)
    file(WRITE "${work}/files" "${list}\n")
    # -X: no extra fields (user, group, Unix times); -D: no folder entries.
    run(${CMAKE_COMMAND} -E chdir "${work}/root"
        ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -X -D -9 -q "${work}/package.zip" -@ INPUT_FILE "${work}/files")
    file(RENAME "${work}/package.zip" "${package}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(work "${package}.repack")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    if(package MATCHES "[.]deb$")
        repack_deb("${package}" "${work}")
    elseif(package MATCHES "[.]tar[.]gz$")
        repack_tgz("${package}" "${work}")
    elseif(package MATCHES "[.]zip$")
        repack_zip("${package}" "${work}")
    endif()
    file(REMOVE_RECURSE "${work}")
endforeach()
