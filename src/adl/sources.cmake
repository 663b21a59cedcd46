list(APPEND TAKTWERK_CORE_SOURCES
  adl/adl_connect.cpp
  adl/gpu_cards.cpp
  adl/tuning.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  adl/adl_library_win.cpp
)
