# Installation (cmake --install build --prefix P) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

# Installing and packaging take what has been built; they do not build the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS sensor-assistant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET sensor-sim)
  install(TARGETS sensor-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET sensor-cli)
  install(TARGETS sensor-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# On Windows the programs are all: tools/windows_build.sh lays out the DLLs beside them and
# makes the installer (packaging/sensor-assistant.nsi); the rest is a Linux desktop's.
if(WIN32)
  return()
endif()
# The menu starts the program through this, in a data folder of the user's own.
install(PROGRAMS packaging/sensor-assistant-launch DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/sensor-assistant.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 256)
  install(FILES tools/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME sensor-assistant.png)
endforeach()
install(FILES tools/sensor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME sensor-assistant.svg)
include(cmake/man_pages.cmake)
# The package's documentation folder: its copyright and its changelog (compressed, as
# Debian keeps them).
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sensor-assistant)
if(GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                     COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
  add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sensor-assistant)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sensor-assistant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sensor Assistant developers")
# No mail address is published yet: .invalid says so, as a syntactically valid host.
set(CPACK_PACKAGE_CONTACT "Sensor Assistant developers <sensor-assistant@maintainers.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Debugging tool for ultrasonic distance sensors on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
    "Sensor Assistant reads distance, Modbus registers and the echo waveform of\n"
    "ultrasonic distance sensors over UART or RS-485, sets their parameters,\n"
    "re-flashes their firmware and offers a serial terminal. The interface speaks\n"
    "Chinese and English. Includes sensor-cli, the same engines from a shell, and\n"
    "sensor-sim, a virtual sensor on a pseudo-terminal.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a CJK font the Chinese interface shows boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
