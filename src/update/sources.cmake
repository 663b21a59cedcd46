list(APPEND TAKTWERK_CORE_SOURCES
  update/autostart.cpp
  update/crypto.cpp
  update/feed.cpp
  update/feed_settings.cpp
  update/feed_tools.cpp
  update/install.cpp
  update/install_paths.cpp
  update/scheduled_tasks.cpp
  update/task_xml.cpp
  update/update_check.cpp
  update/update_mailbox.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  update/install_win.cpp
  update/update_win.cpp
  update/update_worker_win.cpp
)

# The maker's values are build settings (README): the download server, the
# tag of the signed message and the public feed key.
set(TAKTWERK_TEST_FEED_KEY_FILE ${CMAKE_SOURCE_DIR}/testing/feed/test-feed-schluessel.pub)
file(STRINGS ${TAKTWERK_TEST_FEED_KEY_FILE} TAKTWERK_TEST_FEED_KEY LIMIT_COUNT 1)
string(STRIP "${TAKTWERK_TEST_FEED_KEY}" TAKTWERK_TEST_FEED_KEY)
set(TAKTWERK_UPDATE_SERVER "downloads.taktwerk.example" CACHE STRING "Host name of the download server")
set(TAKTWERK_FEED_TAG "taktwerk" CACHE STRING "Product tag at the start of the signed feed message")
set(TAKTWERK_FEED_KEY "${TAKTWERK_TEST_FEED_KEY}" CACHE STRING "Public Ed25519 feed key, 64 hexadecimal digits")
if(NOT TAKTWERK_FEED_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "TAKTWERK_FEED_KEY: 64 hexadecimal digits expected")
endif()
string(LENGTH "${TAKTWERK_FEED_KEY}" feed_key_length)
if(NOT feed_key_length EQUAL 64)
  message(FATAL_ERROR "TAKTWERK_FEED_KEY: 64 hexadecimal digits expected")
endif()
if(NOT TAKTWERK_UPDATE_SERVER MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "TAKTWERK_UPDATE_SERVER: a host name expected")
endif()
string(TOLOWER "${TAKTWERK_FEED_KEY}" feed_key_lower)
string(TOLOWER "${TAKTWERK_TEST_FEED_KEY}" test_key_lower)
if(TAKTWERK_RELEASE AND feed_key_lower STREQUAL test_key_lower)
  message(FATAL_ERROR "Release-Build mit dem Test-Schlüssel: -DTAKTWERK_FEED_KEY=<eigener öffentlicher Schlüssel> angeben (README)")
endif()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/update/feed_settings.cpp PROPERTIES COMPILE_DEFINITIONS
  "TAKTWERK_UPDATE_SERVER=\"${TAKTWERK_UPDATE_SERVER}\";TAKTWERK_FEED_TAG=\"${TAKTWERK_FEED_TAG}\";TAKTWERK_FEED_KEY=\"${TAKTWERK_FEED_KEY}\"")
