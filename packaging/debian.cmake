# SPDX-License-Identifier: MIT
# The Debian package's own documents, made at configure time from the
# project's: the copyright file in Debian's machine-readable format from
# LICENSE, and a Debian change log with one entry per version of CHANGELOG.md.
# The package ships CHANGELOG.md itself as the upstream change log
# (changelog.gz); each Debian entry points to its section there.
#
# Sets VELLOMAR_DEBIAN_COPYRIGHT and VELLOMAR_DEBIAN_CHANGELOG to the files it
# writes, and uses VELLOMAR_MAINTAINER as the entries' signature.

# "Www, DD Mmm YYYY" for a day given as year, month and day (the
# Gregorian calendar, Zeller's congruence for the weekday).
function(vellomar_rfc2822_day out year month day)
  string(REGEX REPLACE "^0" "" m "${month}")
  string(REGEX REPLACE "^0" "" d "${day}")
  set(y ${year})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR k "${y} % 100")
  math(EXPR j "${y} / 100")
  math(EXPR weekday "(${d} + (13 * (${m} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} wname)
  string(REGEX REPLACE "^0" "" mi "${month}")
  math(EXPR mi "${mi} - 1")
  list(GET months ${mi} mname)
  set(${out} "${wname}, ${day} ${mname} ${year}" PARENT_SCOPE)
endfunction()

# The copyright file: the holder from LICENSE's "Copyright (c) ..." line, the
# licence text after it, each line indented and each blank line a lone ".".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*)$")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line before the licence text")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence_text)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
# A program with the C++ runtime linked in says so, and under what terms.
set(runtime_comment "")
if(VELLOMAR_RUNTIME_LINKED_IN)
  set(runtime_comment "Comment: The program has the GNU C++ library (libstdc++) and the GCC
 low-level runtime library (libgcc) linked in. They are free software under
 the GNU General Public License, version 3 or later, with the GCC Runtime
 Library Exception, version 3.1, which permits that linking; the licence is
 in /usr/share/common-licenses/GPL-3.
")
endif()
set(VELLOMAR_DEBIAN_COPYRIGHT ${PROJECT_BINARY_DIR}/doc/copyright)
file(CONFIGURE OUTPUT ${VELLOMAR_DEBIAN_COPYRIGHT} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
${runtime_comment}
Files: *
Copyright: ${copyright_holder}
License: Expat
 ${licence_text}
")

# The Debian change log: newest first, as CHANGELOG.md lists them. A dated
# version is released ("unstable", that day); the one under work is
# "UNRELEASED", dated the day of the configure (or of SOURCE_DATE_EPOCH).
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md headings REGEX "^## \\[")
set(entries "")
set(first_version "")
foreach(heading IN LISTS headings)
  if(NOT heading MATCHES "^## \\[([^]]+)\\] - (.+)$")
    message(FATAL_ERROR "CHANGELOG.md: \"${heading}\" is not \"## [VERSION] - YYYY-MM-DD\" or \"- Unreleased\"")
  endif()
  set(version "${CMAKE_MATCH_1}")
  set(when "${CMAKE_MATCH_2}")
  if(when STREQUAL "Unreleased")
    set(distribution UNRELEASED)
    string(TIMESTAMP when "%Y-%m-%d" UTC)
  else()
    set(distribution unstable)
  endif()
  if(NOT when MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md: version ${version} has the date \"${when}\", not YYYY-MM-DD")
  endif()
  vellomar_rfc2822_day(day ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  if(entries)
    string(APPEND entries "\n")
  else()
    set(first_version "${version}")
  endif()
  string(APPEND entries "${PROJECT_NAME} (${version}) ${distribution}; urgency=medium

  * Version ${version}: what it changed is under [${version}] in changelog.gz.

 -- ${VELLOMAR_MAINTAINER}  ${day} 00:00:00 +0000
")
endforeach()
if(NOT first_version STREQUAL PROJECT_VERSION)
  message(WARNING "CHANGELOG.md begins with version \"${first_version}\", not ${PROJECT_VERSION}")
endif()
set(VELLOMAR_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog.Debian)
file(CONFIGURE OUTPUT ${VELLOMAR_DEBIAN_CHANGELOG} @ONLY CONTENT "${entries}")
