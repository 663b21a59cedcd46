list(APPEND CORE_TEST_SOURCES
  gui/cpu_profile_block_test.cpp
  gui/frame_actions_test.cpp
  gui/games_page_test.cpp
  gui/history_charts_test.cpp
  gui/overview_sections_test.cpp
  gui/page_frame_test.cpp
  gui/picture_options_test.cpp
  gui/settings_page_test.cpp
  gui/text_fit_test.cpp
  gui/value_editor_test.cpp
  gui/window_actions_test.cpp
  gui/window_state_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  e2e/overview_test_win.cpp
  e2e/picture_mode_test_win.cpp
  e2e/window_test_win.cpp
)
