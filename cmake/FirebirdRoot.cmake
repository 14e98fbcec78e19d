# The private engine folder for the embedded default.
#
# The embedded engine shares one database file between processes (and so
# delivers events between them) only in SuperClassic mode. The folder holds
# copies, not links, of the system's plugins/ and intl/: with links into the
# system folder the WIN1251 character set fails to load.
set(FB_SYSTEM_ROOT "/usr/lib/x86_64-linux-gnu/firebird/3.0" CACHE PATH "System Firebird 3 folder")
if(NOT EXISTS ${FB_SYSTEM_ROOT}/plugins/libEngine12.so)
  message(FATAL_ERROR "Firebird engine not found in ${FB_SYSTEM_ROOT} (install firebird3.0-server-core)")
endif()

add_custom_command(
  OUTPUT ${ORVEX_FBROOT}/firebird.conf
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVEX_FBROOT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVEX_FBROOT}
  COMMAND cp -rL ${FB_SYSTEM_ROOT}/plugins ${FB_SYSTEM_ROOT}/intl ${ORVEX_FBROOT}/
  COMMAND cp -L ${FB_SYSTEM_ROOT}/plugins.conf ${FB_SYSTEM_ROOT}/firebird.msg ${ORVEX_FBROOT}/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/cmake/firebird.conf ${ORVEX_FBROOT}/firebird.conf
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/firebird.conf
  COMMENT "Preparing the embedded engine folder ${ORVEX_FBROOT}")
add_custom_target(fbroot ALL DEPENDS ${ORVEX_FBROOT}/firebird.conf)
