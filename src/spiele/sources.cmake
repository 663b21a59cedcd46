list(APPEND TAKTWERK_CORE_SOURCES
  spiele/active_game.cpp
  spiele/game_plan.cpp
  spiele/game_switch.cpp
  spiele/games_list.cpp
  spiele/games_tick.cpp
  spiele/lower_case.cpp
  spiele/store_suggestions.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  spiele/process_list_win.cpp
  spiele/store_files_win.cpp
)
