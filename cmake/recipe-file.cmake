# One recipe of the manual as a file of its own: the command block marked
# "<!-- recipe: NAME -->" in docs/tavo.1.md, with Windows' line ends when
# CRLF is set (scr2bmp.bat of the Windows .zip).
#
#   cmake -DINPUT=docs/tavo.1.md -DNAME=bat -DOUTPUT=scr2bmp.bat -DCRLF=ON -P cmake/recipe-file.cmake

file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(state marker)
set(text "")
if(CRLF)
    set(line_end "\r\n")
else()
    set(line_end "\n")
endif()
foreach(line IN LISTS lines)
    if(state STREQUAL marker AND line STREQUAL "<!-- recipe: ${NAME} -->")
        set(state fence)
    elseif(state STREQUAL fence)
        set(state body)
    elseif(state STREQUAL body)
        if(line MATCHES "^```")
            set(state done)
            break()
        endif()
        string(APPEND text "${line}${line_end}")
    endif()
endforeach()
if(NOT state STREQUAL done)
    message(FATAL_ERROR "${INPUT}: no command block marked <!-- recipe: ${NAME} -->")
endif()
file(WRITE "${OUTPUT}" "${text}")
