list(APPEND TAKTWERK_CORE_SOURCES
  malen/hit_target.cpp
  malen/painter.cpp
  malen/recording_painter.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  malen/gdiplus_painter_win.cpp
)
