list(APPEND TAKTWERK_CORE_SOURCES
  profil/adlx_apply.cpp
  profil/adrenalin_profile.cpp
  profil/export_text.cpp
  profil/profile_edit.cpp
  profil/profile_write_back.cpp
  profil/assignment.cpp
  profil/compare_apply.cpp
  profil/console_reports.cpp
  profil/written_profiles.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
)
