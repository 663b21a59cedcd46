list(APPEND TAKTWERK_CORE_SOURCES
  verlauf/history_csv.cpp
  verlauf/history_ring.cpp
  verlauf/history_values.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  verlauf/history_block_win.cpp
)
