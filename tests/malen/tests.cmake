list(APPEND CORE_TEST_SOURCES
  malen/painter_test.cpp
)
