# CHANGELOG.md in the form of a Debian changelog, for the .deb's
# /usr/share/doc/tavo/changelog.gz (dpkg and lintian read that file as one).
#
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=tavo
#         -DMAINTAINER="Name <address>" -P cmake/debian-changelog.cmake
#
# Every release in CHANGELOG.md starts with a heading "## VERSION — YYYY-MM-DD"
# and becomes one entry, newest first as in the file. What comes before the
# first such heading (the title, the note on versions) is left out. In an
# entry, "- " items become "  * " items, every other line is indented by two
# spaces, and the entry closes with the maintainer and the release's date,
# at midnight UTC.

foreach(variable INPUT OUTPUT PACKAGE MAINTAINER)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "debian-changelog.cmake: ${variable} is not set")
    endif()
endforeach()

file(READ "${INPUT}" text)
# CMake lists split at ";" and group at "[" "]": stand-ins keep the text whole.
string(REPLACE ";" "@semicolon@" text "${text}")
string(REPLACE "[" "@open@" text "${text}")
string(REPLACE "]" "@close@" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# Day of the week of a date, 0 for Sunday (Sakamoto's method).
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
set(day_names Sun Mon Tue Wed Thu Fri Sat)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
function(rfc2822_date year month day result)
    math(EXPR m "${month} - 1")
    list(GET month_offsets ${m} offset)
    set(y ${year})
    if(month LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    list(GET day_names ${weekday} weekday_name)
    list(GET month_names ${m} month_name)
    set(${result} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

set(out "")
set(in_entry FALSE)
set(body "")
macro(close_entry)
    if(in_entry)
        string(REGEX REPLACE "\n+$" "\n" body "${body}")   # one blank line before the trailer
        string(APPEND out "${body}\n -- ${MAINTAINER}  ${entry_date}\n\n")
    endif()
endmacro()

foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
        if(NOT line MATCHES "^## ([^ ]+) +(—|–|-) +([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) *$")
            message(FATAL_ERROR "${INPUT}: the heading \"${line}\" is not \"## VERSION — YYYY-MM-DD\"")
        endif()
        set(version "${CMAKE_MATCH_1}")
        set(year "${CMAKE_MATCH_3}")
        math(EXPR month "${CMAKE_MATCH_4}")   # without the leading zero
        math(EXPR day "${CMAKE_MATCH_5}")
        close_entry()   # (its own matching leaves other CMAKE_MATCH_ values)
        rfc2822_date(${year} ${month} ${day} entry_date)
        set(body "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
        set(in_entry TRUE)
    elseif(NOT in_entry)
        # The title and the text before the first release.
    elseif(line STREQUAL "")
        if(NOT body MATCHES "\n\n$")
            string(APPEND body "\n")
        endif()
    elseif(line MATCHES "^[-*] (.*)$")
        string(APPEND body "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^#+ *(.*)$")
        string(APPEND body "  ${CMAKE_MATCH_1}\n")
    else()
        string(APPEND body "  ${line}\n")
    endif()
endforeach()
close_entry()
if(out STREQUAL "")
    message(FATAL_ERROR "${INPUT}: no release heading \"## VERSION — YYYY-MM-DD\"")
endif()
string(REGEX REPLACE "\n+$" "\n" out "${out}")

string(REPLACE "@semicolon@" ";" out "${out}")
string(REPLACE "@open@" "[" out "${out}")
string(REPLACE "@close@" "]" out "${out}")
file(WRITE "${OUTPUT}" "${out}")
