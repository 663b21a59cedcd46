list(APPEND TAKTWERK_CORE_SOURCES
  gui/card_actions.cpp
  gui/cpu_profile_block.cpp
  gui/frame_actions.cpp
  gui/games_page.cpp
  gui/history_charts.cpp
  gui/overview_sections.cpp
  gui/page_frame.cpp
  gui/picture_options.cpp
  gui/settings_page.cpp
  gui/smart_task_button.cpp
  gui/value_editor.cpp
  gui/window_actions.cpp
  gui/window_state.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  gui/clipboard_win.cpp
  gui/file_dialog_win.cpp
  gui/paint_win.cpp
  gui/picture_mode_win.cpp
  gui/screen_win.cpp
  gui/window_readings_win.cpp
  gui/window_win.cpp
)
