# The licence and the changelog turned into the forms that Debian and RPM
# packages carry. Both read the files at configure time.

# The release number of the .rpm of each version.
set(UTCSTAMP_RPM_RELEASE 1)

# The lines of FILE in VAR, empty ones included. Semicolons, brackets and
# backslashes, which a CMake list would take for its own, stand in the lines
# as control characters until put_back turns them back.
string(ASCII 28 semicolon)
string(ASCII 29 open_bracket)
string(ASCII 30 close_bracket)
string(ASCII 31 backslash)
function(read_lines file var)
  file(READ ${file} text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\\" "${backslash}" text "${text}")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

function(write_text file text)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${open_bracket}" "[" text "${text}")
  string(REPLACE "${close_bracket}" "]" text "${text}")
  string(REPLACE "${backslash}" "\\" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()

# LICENSE (the MIT licence) as a copyright file in Debian's machine-readable
# format, where the MIT licence is called Expat.
function(debian_copyright licence output)
  read_lines(${licence} lines)
  set(holders "")
  set(text "")
  set(in_text FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\([cC]\\) (.+)$")
      set(holders "${CMAKE_MATCH_1}")
    elseif(holders STREQUAL "" OR (NOT in_text AND line STREQUAL ""))
      continue()
    elseif(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      set(in_text TRUE)
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  if(holders STREQUAL "" OR text STREQUAL "")
    message(FATAL_ERROR "${licence}: no copyright line followed by the licence's text")
  endif()
  write_text(${output}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${UTCSTAMP_MAINTAINER}

Files: *
Copyright: ${holders}
License: Expat
${text}")
endfunction()

# The number of a date in the proleptic Gregorian calendar (years from 1),
# counting 1 March of the year 0 as day 1: 1 January 1970 is day 719469.
function(civil_day_number year month day var)
  if(month GREATER 2)
    math(EXPR m "${month} - 3")
    set(y ${year})
  else()
    math(EXPR m "${month} + 9")
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${day}")
  set(${var} ${days} PARENT_SCOPE)
endfunction()

# The day of the week, Sun to Sat, of a date in the proleptic Gregorian
# calendar (years from 1).
function(weekday_name year month day var)
  civil_day_number(${year} ${month} ${day} days)
  # Day 1 of this count, 1 March of the year 0, was a Wednesday.
  math(EXPR index "(${days} + 2) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${index} name)
  set(${var} ${name} PARENT_SCOPE)
endfunction()

# CHANGELOG.md as a Debian changelog and as an RPM %changelog. An entry is a
# heading "## VERSION (YYYY-MM-DD)" and its items: "- " starts one, two
# spaces continue it; anything else is prose for people and left out. The
# newest entry must be the project's version. Above it, "## Unreleased"
# gathers what has changed since, which no package of this version carries.
function(changelog_entries changelog version debian_output rpm_output)
  read_lines(${changelog} lines)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(debian "")
  set(rpm "")
  set(newest "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "## Unreleased" AND newest STREQUAL "")
      continue()
    elseif(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      set(entry ${CMAKE_MATCH_1})
      math(EXPR year "${CMAKE_MATCH_2}")
      math(EXPR month "${CMAKE_MATCH_3}")
      math(EXPR day "${CMAKE_MATCH_4}")
      if(newest STREQUAL "")
        set(newest ${entry})
      else()
        # A blank line between entries, after the last one's trailer.
        string(APPEND debian "${trailer}\n")
        string(APPEND rpm "\n")
      endif()
      weekday_name(${year} ${month} ${day} weekday)
      math(EXPR index "${month} - 1")
      list(GET months ${index} month_name)
      string(APPEND debian "${PROJECT_NAME} (${entry}) unstable; urgency=medium\n\n")
      set(trailer
        "\n -- ${UTCSTAMP_MAINTAINER}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${CMAKE_MATCH_2} 00:00:00 +0000\n")
      string(APPEND rpm "* ${weekday} ${month_name} ${CMAKE_MATCH_4} ${CMAKE_MATCH_2}"
        " ${UTCSTAMP_MAINTAINER} - ${entry}-${UTCSTAMP_RPM_RELEASE}\n")
    elseif(line STREQUAL "## Unreleased")
      message(FATAL_ERROR "${changelog}: \"## Unreleased\" comes above every release, not below ${newest}")
    elseif(line MATCHES "^## ")
      message(FATAL_ERROR "${changelog}: \"${line}\" is not \"## VERSION (YYYY-MM-DD)\"")
    elseif(newest STREQUAL "")
      continue()
    elseif(line MATCHES "^- (.*)$")
      string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
      string(APPEND rpm "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND debian "    ${CMAKE_MATCH_1}\n")
      string(APPEND rpm "  ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT newest STREQUAL version)
    message(FATAL_ERROR "${changelog}: the newest entry is \"${newest}\", not this version, ${version}")
  endif()
  write_text(${debian_output} "${debian}${trailer}")
  write_text(${rpm_output} "${rpm}")
endfunction()
