list(APPEND CORE_TEST_SOURCES
  profil/adlx_apply_test.cpp
  profil/adlx_werte_test.cpp
  profil/apply_test.cpp
  profil/compare_apply_test.cpp
  profil/console_reports_test.cpp
  profil/adrenalin_profile_test.cpp
  profil/profile_write_back_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
)
# 100,000 random cases: native only, where they take seconds.
if(NOT WIN32)
  list(APPEND CORE_TEST_SOURCES profil/apply_safety_test.cpp)
endif()
