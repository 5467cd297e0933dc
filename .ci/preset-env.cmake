# Prints the environment of one test preset of CMakePresets.json, a line
# NAME=VALUE each, so that a CI step can run programs the way that preset's
# tests run (the options are then written in the preset alone):
#
#   cmake -DPRESET=fuzz -P .ci/preset-env.cmake
#
# Only the preset's own "environment" is read, not one it inherits.
file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" testPresets)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON name GET "${presets}" testPresets ${index} name)
    if(name STREQUAL PRESET)
        string(JSON environment ERROR_VARIABLE none GET "${presets}" testPresets ${index} environment)
        if(none)
            return()
        endif()
        string(JSON variables LENGTH "${environment}")
        math(EXPR last_variable "${variables} - 1")
        foreach(variable RANGE ${last_variable})
            string(JSON key MEMBER "${environment}" ${variable})
            string(JSON value GET "${environment}" ${key})
            execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${key}=${value}")
        endforeach()
        return()
    endif()
endforeach()
message(FATAL_ERROR "CMakePresets.json has no test preset ${PRESET}")
