list(APPEND TAKTWERK_CORE_SOURCES
  gui/frame_actions.cpp
  gui/page_frame.cpp
  gui/picture_options.cpp
  gui/window_state.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  gui/picture_mode_win.cpp
  gui/window_win.cpp
)
