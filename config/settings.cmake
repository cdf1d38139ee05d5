# Build-time settings shared with the client build. A production build points
# NORALUX_SETTINGS at its own file with the same members.
if(DEFINED ENV{NORALUX_SETTINGS})
  set(NORALUX_SETTINGS_FILE "$ENV{NORALUX_SETTINGS}")
else()
  set(NORALUX_SETTINGS_FILE "${CMAKE_SOURCE_DIR}/config/settings.json")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NORALUX_SETTINGS_FILE}")
file(READ "${NORALUX_SETTINGS_FILE}" _noralux_settings)
foreach(_key API_BASE_URL GITHUB_API_ORIGIN GITHUB_WEB_ORIGIN RELEASE_OWNER)
  string(JSON NORALUX_${_key} GET "${_noralux_settings}" ${_key})
endforeach()
