list(APPEND CORE_TEST_SOURCES
  sicherheitsnetz/safety_net_test.cpp
  sicherheitsnetz/user_loads_test.cpp
)
