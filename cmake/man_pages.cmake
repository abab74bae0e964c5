# A manual page for each program, made from its --help at build time by help2man, and
# installed. Without help2man (tools/setup.sh installs it) the build goes on without them;
# instrumented builds (sanitizers, fuzzing) make none, their programs are not shipped.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
set(SA_MAN_PAGES)
if(HELP2MAN AND GZIP AND NOT SA_SANITIZE AND NOT SA_FUZZ)
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${man_dir})
  set(sa_man_name_sensor-assistant "debug ultrasonic distance sensors over a serial line")
  set(sa_man_name_sensor-cli "drive ultrasonic distance sensors from a shell")
  set(sa_man_name_sensor-sim "a virtual ultrasonic distance sensor on a pseudo-terminal")
  foreach(program sensor-assistant sensor-cli sensor-sim)
    if(NOT TARGET ${program})
      continue()
    endif()
    add_custom_command(
      OUTPUT ${man_dir}/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
              "--name=${sa_man_name_${program}}" --output=${man_dir}/${program}.1 $<TARGET_FILE:${program}>
      COMMAND ${GZIP} -9nf ${man_dir}/${program}.1
      DEPENDS ${program}
      COMMENT "Manual page of ${program}"
      VERBATIM)
    list(APPEND SA_MAN_PAGES ${man_dir}/${program}.1.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${SA_MAN_PAGES})
  install(FILES ${SA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man or gzip not found: no manual pages (tools/setup.sh installs help2man)")
endif()
