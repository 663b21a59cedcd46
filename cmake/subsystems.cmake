# TAKTWERK_SUBSYSTEMS: the subsystems under src/, from the one table of them.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/layers.txt layer_lines REGEX "^[a-z]")
set(TAKTWERK_SUBSYSTEMS)
foreach(line IN LISTS layer_lines)
  string(REGEX REPLACE " .*" "" subsystem "${line}")
  list(APPEND TAKTWERK_SUBSYSTEMS ${subsystem})
endforeach()
