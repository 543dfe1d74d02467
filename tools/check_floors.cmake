# Keeps the floors of src/ straight: no file includes a folder above its own.
#
#   cmake -DSOURCE_DIR=<checkout> -P tools/check_floors.cmake
#
# Floors, lowest first: platform, data, widgets, core, masters, tallies,
# records, comparisons, analyses (the tallies' floor holds the report and
# condition patterns that the revenue records follow too); src/main.cpp and src/WindowKinds.* stand on
# top. A file may include its own floor and any floor below it. Fails with
# one line per include that reaches up.
#
# APART lists floors that include nothing of a floor below them although the
# order would allow it, as "floor|floor below": the reports reach the revenue
# records only through the drill target the records register.
#
# KNOWN_UPWARD lists the includes that still reach up today, each a pair
# "including file|included header"; they are allowed until they are gone.
# Add nothing to it: move the code down a floor, or hand the upper floor's
# piece in from above (a registration, a hook) instead.

cmake_minimum_required(VERSION 3.21)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_floors: SOURCE_DIR is not set")
endif()

set(FLOORS platform data widgets core masters tallies records comparisons analyses)
list(LENGTH FLOORS TOP)

set(KNOWN_UPWARD
  # The database module fills the settings module's server and on-disk
  # structure versions for the about box.
  "src/data/DMdbm.cpp|core/DMp.h"
)

set(APART "comparisons|records" "analyses|records")

# The floor of a path below src/ ("core/Fmain.h"): its index in FLOORS, or
# TOP for a file directly in src/.
function(floor_of rel out)
  string(FIND "${rel}" "/" slash)
  if(slash EQUAL -1)
    set(${out} ${TOP} PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${rel}" 0 ${slash} folder)
  list(FIND FLOORS "${folder}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(failures "")
set(checked 0)
foreach(rel IN LISTS files)
  floor_of("${rel}" own)
  if(own EQUAL -1)
    list(APPEND failures "src/${rel}: the folder is no floor; add it to FLOORS in tools/check_floors.cmake")
    continue()
  endif()
  get_filename_component(dir "${rel}" DIRECTORY)
  file(STRINGS "${SOURCE_DIR}/src/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
    math(EXPR checked "${checked} + 1")
    # A header beside the file stands on the file's own floor.
    if(dir AND EXISTS "${SOURCE_DIR}/src/${dir}/${inc}")
      continue()
    endif()
    if(NOT EXISTS "${SOURCE_DIR}/src/${inc}")
      continue()   # generated files and headers of the build
    endif()
    floor_of("${inc}" theirs)
    if(own LESS TOP AND theirs GREATER -1 AND theirs LESS TOP)
      list(GET FLOORS ${own} own_name)
      list(GET FLOORS ${theirs} their_name)
      if("${own_name}|${their_name}" IN_LIST APART)
        list(APPEND failures "src/${rel}: includes ${inc}, but ${own_name} include nothing of ${their_name}")
        continue()
      endif()
    endif()
    if(theirs EQUAL -1 OR theirs GREATER own)
      if("src/${rel}|${inc}" IN_LIST KNOWN_UPWARD)
        continue()
      endif()
      list(APPEND failures "src/${rel}: includes ${inc}, above its floor")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  list(JOIN FLOORS ", " order)
  message(FATAL_ERROR "Includes that break the floors (lowest first: ${order}; src/main.cpp and src/WindowKinds.* on top):\n${text}")
endif()
message(STATUS "check_floors: ${checked} includes checked, none above its floor")
