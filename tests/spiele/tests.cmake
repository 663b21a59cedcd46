list(APPEND CORE_TEST_SOURCES
  spiele/active_game_test.cpp
  spiele/game_plan_test.cpp
  spiele/games_list_test.cpp
  spiele/games_tick_test.cpp
  spiele/store_suggestions_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  spiele/driver_scan_test_win.cpp
  spiele/store_suggestions_test_win.cpp
)
