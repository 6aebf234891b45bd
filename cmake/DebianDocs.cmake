# The two files Debian wants in /usr/share/doc/<package>/ of every package,
# made from the project's own: the changelog from CHANGELOG.md and the
# copyright file, in Debian's machine-readable format, from LICENSE.

# sondrel_weekday(YEAR MONTH DAY OUT): the English day-of-week abbreviation of
# a date of the Gregorian calendar (Zeller's congruence).
function(sondrel_weekday year month day out)
  # Leading zeros would read as octal in math().
  string(REGEX REPLACE "^0" "" month "${month}")
  string(REGEX REPLACE "^0" "" day "${day}")
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR k "${year} % 100")
  math(EXPR j "${year} / 100")
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
  list(GET _sondrel_weekdays ${h} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()
set(_sondrel_weekdays Sat Sun Mon Tue Wed Thu Fri)
set(_sondrel_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# sondrel_list_safe(VAR) hides the characters that a CMake list treats
# specially in the text in VAR; sondrel_list_restore(VAR) brings them back.
function(sondrel_list_safe var)
  set(text "${${var}}")
  string(REPLACE ";" "<SEMICOLON>" text "${text}")
  string(REPLACE "[" "<OPEN>" text "${text}")
  string(REPLACE "]" "<CLOSE>" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
function(sondrel_list_restore var)
  set(text "${${var}}")
  string(REPLACE "<SEMICOLON>" ";" text "${text}")
  string(REPLACE "<OPEN>" "[" text "${text}")
  string(REPLACE "<CLOSE>" "]" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# sondrel_debian_changelog(MARKDOWN SOURCE_PACKAGE MAINTAINER OUTPUT TOP_VERSION_VAR)
# writes the Debian changelog of MARKDOWN to OUTPUT and the version of its
# newest entry to TOP_VERSION_VAR. MARKDOWN has, after any introduction,
# entries of the form
#
#   ## 1.2.0 (2027-03-01)
#
#   - An item, its further lines
#     indented by two spaces.
#
# newest first. Back quotes are dropped; anything else in an entry is an error.
function(sondrel_debian_changelog markdown source_package maintainer output top_version_var)
  file(READ ${markdown} text)
  # Keep semicolons and square brackets (which group list items) out of the
  # list handling.
  sondrel_list_safe(text)
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(result "")
  set(version "")
  set(top_version "")
  set(trailer "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      set(month ${CMAKE_MATCH_3})
      set(day ${CMAKE_MATCH_4})
      string(REGEX REPLACE "^0" "" month_index "${month}")
      math(EXPR month_index "${month_index} - 1")
      if(month_index LESS 0 OR month_index GREATER 11 OR day LESS 1 OR day GREATER 31)
        message(FATAL_ERROR "${markdown}:${number}: no such date ${year}-${month}-${day}")
      endif()
      list(GET _sondrel_months ${month_index} month_name)
      sondrel_weekday(${year} ${month} ${day} weekday)
      if(top_version STREQUAL "")
        set(top_version ${version})
      else()
        string(APPEND result "${trailer}\n")
      endif()
      string(APPEND result "${source_package} (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${maintainer}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000\n")
    elseif(line MATCHES "^## ")
      message(FATAL_ERROR "${markdown}:${number}: an entry's heading is \"## VERSION (YYYY-MM-DD)\", not \"${line}\"")
    elseif(version STREQUAL "" OR line MATCHES "^[ \t]*$")
      # The introduction, and blank lines between items.
    elseif(line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "${markdown}:${number}: an entry holds \"- \" items and their lines indented by two spaces, not \"${line}\"")
    endif()
  endforeach()
  if(top_version STREQUAL "")
    message(FATAL_ERROR "${markdown} has no entry \"## VERSION (YYYY-MM-DD)\"")
  endif()
  string(APPEND result "${trailer}")
  sondrel_list_restore(result)
  file(WRITE ${output} "${result}")
  set(${top_version_var} ${top_version} PARENT_SCOPE)
endfunction()

# sondrel_debian_copyright(LICENSE UPSTREAM_NAME OUTPUT) writes the
# machine-readable copyright file of a project whose every file is under the
# MIT licence in LICENSE (Debian calls that licence Expat).
function(sondrel_debian_copyright license upstream_name output)
  file(READ ${license} text)
  sondrel_list_safe(text)
  string(REPLACE "\n" ";" lines "${text}")
  set(holders "")
  set(body "")
  set(in_body FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\([cC]\\) (.+)$")
      list(APPEND holders "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^Permission is hereby granted")
      set(in_body TRUE)
    endif()
    if(in_body)
      if(line STREQUAL "")
        list(APPEND body " .")
      else()
        list(APPEND body " ${line}")
      endif()
    endif()
  endforeach()
  if(NOT holders OR NOT body)
    message(FATAL_ERROR "${license} is not the MIT licence with a \"Copyright (c) ...\" line")
  endif()
  # A trailing empty line of the file is no paragraph of the licence.
  list(GET body -1 last)
  while(last STREQUAL " .")
    list(POP_BACK body)
    list(GET body -1 last)
  endwhile()
  list(JOIN holders "\n " holders)
  list(JOIN body "\n" body)
  set(result
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${upstream_name}

Files: *
Copyright: ${holders}
License: Expat
${body}
")
  sondrel_list_restore(result)
  file(WRITE ${output} "${result}")
endfunction()
