# A manual page for each program, made from its --help at build time by help2man, and
# installed: sensor-cli's with sections of its own (packaging/sensor-cli.h2m) and a page
# per command (sensor-cli-read(1), ...), from that command's --help. The launcher's page
# is written by hand. Without help2man (tools/setup.sh installs it) the build goes on
# without them; instrumented builds (sanitizers, fuzzing) make none, their programs are
# not shipped, and neither does a cross build, whose programs do not run here.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
set(SA_MAN_PAGES)
if(HELP2MAN AND GZIP AND NOT SA_SANITIZE AND NOT SA_FUZZ AND NOT CMAKE_CROSSCOMPILING)
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${man_dir})
  set(sa_man_name_sensor-assistant "debug ultrasonic distance sensors over a serial line")
  set(sa_man_name_sensor-cli "drive ultrasonic distance sensors from a shell")
  set(sa_man_name_sensor-sim "a virtual ultrasonic distance sensor on a pseudo-terminal")
  set(sa_man_include_sensor-cli "--include=${CMAKE_SOURCE_DIR}/packaging/sensor-cli.h2m")
  # sensor-cli's commands, each with the line its --help begins with.
  set(sa_cli_commands ports read modbus flash version wave freq switch)
  set(sa_man_name_ports "list the serial ports sensor-cli can open")
  set(sa_man_name_read "print distance readings of ultrasonic sensors as CSV")
  set(sa_man_name_modbus "read or write holding registers of ultrasonic sensors")
  set(sa_man_name_flash "program a firmware image through an ultrasonic sensor's bootloader")
  set(sa_man_name_version "print the software version of an ultrasonic sensor's bootloader")
  set(sa_man_name_wave "capture the echo waveform of an ultrasonic sensor")
  set(sa_man_name_freq "select or query an ultrasonic sensor's transducer frequency")
  set(sa_man_name_switch "set an ultrasonic sensor's switch output")

  find_program(SED sed REQUIRED)
  # help2man on `program help_option`; the page goes to man/<page>.1.gz. help2man names
  # the page after the program: a command's page is renamed to its own (sensor-cli-read).
  function(sa_man_page page program help_option name include)
    string(TOUPPER "${program}" upper_program)
    string(TOUPPER "${page}" upper_page)
    add_custom_command(
      OUTPUT ${man_dir}/${page}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION} "--help-option=${help_option}"
              "--name=${name}" ${include} --output=${man_dir}/${page}.1 $<TARGET_FILE:${program}>
      COMMAND ${SED} -i -e "s/^\\.TH ${upper_program} /.TH ${upper_page} /"
              -e "/^\\.SH NAME/{n;s/^${program} /${page} /;}" ${man_dir}/${page}.1
      COMMAND ${GZIP} -9nf ${man_dir}/${page}.1
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/sensor-cli.h2m ${CMAKE_SOURCE_DIR}/packaging/sensor-cli-command.h2m
      COMMENT "Manual page ${page}(1)"
      VERBATIM)
    set(SA_MAN_PAGES ${SA_MAN_PAGES} ${man_dir}/${page}.1.gz PARENT_SCOPE)
  endfunction()

  foreach(program sensor-assistant sensor-cli sensor-sim)
    if(TARGET ${program})
      sa_man_page(${program} ${program} --help "${sa_man_name_${program}}" "${sa_man_include_${program}}")
    endif()
  endforeach()
  if(TARGET sensor-cli)
    foreach(command ${sa_cli_commands})
      sa_man_page(sensor-cli-${command} sensor-cli "${command} --help" "${sa_man_name_${command}}"
                  "--include=${CMAKE_SOURCE_DIR}/packaging/sensor-cli-command.h2m")
    endforeach()
  endif()
  add_custom_command(
    OUTPUT ${man_dir}/sensor-assistant-launch.1.gz
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/sensor-assistant-launch.1 > ${man_dir}/sensor-assistant-launch.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/sensor-assistant-launch.1
    COMMENT "Manual page sensor-assistant-launch(1)")
  list(APPEND SA_MAN_PAGES ${man_dir}/sensor-assistant-launch.1.gz)
  add_custom_target(man_pages ALL DEPENDS ${SA_MAN_PAGES})
  install(FILES ${SA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man or gzip not found, or a cross build: no manual pages (tools/setup.sh installs help2man)")
endif()
