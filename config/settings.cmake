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
# Whether the host trusts the local payment gateway's own certificate (loopback
# only). Local settings turn it on; a settings file without it leaves it off.
string(JSON _noralux_trust ERROR_VARIABLE _noralux_trust_missing GET "${_noralux_settings}"
       TRUST_LOCAL_GATEWAY_CERTIFICATE)
if(_noralux_trust STREQUAL "ON")
  set(NORALUX_TRUST_LOCAL_GATEWAY_CERTIFICATE true)
else()
  set(NORALUX_TRUST_LOCAL_GATEWAY_CERTIFICATE false)
endif()
