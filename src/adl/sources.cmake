list(APPEND TAKTWERK_CORE_SOURCES
  adl/adl_connect.cpp
  adl/adlx_cache.cpp
  adl/adlx_connect.cpp
  adl/adlx_reports.cpp
  adl/adlx_tuning.cpp
  adl/adlx_werte.cpp
  adl/gpu_cards.cpp
  adl/tuning.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  adl/adl_library_win.cpp
  adl/adlx_library_win.cpp
)
