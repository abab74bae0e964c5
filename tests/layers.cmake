# Checks that no source includes a file of a higher layer. The layer is the path:
#   core 0: every folder but those below     link 1: link/
#   gui 2:  <folder>/gui/ and the generated form headers ui_*.h
#   app 3:  app/ (outside app/gui/)
# The command line (cli/) stands beside the link: core, link and its own folder.
# The virtual sensor (sim/) is a program of its own: it may use core code only.
# Run as: cmake -DROOT=<source dir> -P layers.cmake
function(layer_of path out)
  if(path MATCHES "^ui_.*\\.h$" OR path MATCHES "/gui/")
    set(${out} 2 PARENT_SCOPE)
  elseif(path MATCHES "^app/")
    set(${out} 3 PARENT_SCOPE)
  elseif(path MATCHES "^link/")
    set(${out} 1 PARENT_SCOPE)
  elseif(path MATCHES "^sim/" OR path MATCHES "^cli/")
    set(${out} 1 PARENT_SCOPE)
  else()
    set(${out} 0 PARENT_SCOPE)
  endif()
endfunction()

set(names "core;link;gui;app")
set(faults 0)
file(GLOB_RECURSE sources RELATIVE ${ROOT}
     ${ROOT}/app/*.cpp ${ROOT}/app/*.h ${ROOT}/link/*.cpp ${ROOT}/link/*.h ${ROOT}/protocols/*.cpp ${ROOT}/protocols/*.h
     ${ROOT}/upgrade/*.cpp ${ROOT}/upgrade/*.h ${ROOT}/wave/*.cpp ${ROOT}/wave/*.h ${ROOT}/terminal/*.cpp
     ${ROOT}/terminal/*.h ${ROOT}/settings/*.cpp ${ROOT}/settings/*.h ${ROOT}/ui/*.cpp ${ROOT}/ui/*.h
     ${ROOT}/sim/*.cpp ${ROOT}/sim/*.h ${ROOT}/cli/*.cpp ${ROOT}/cli/*.h)
foreach(source ${sources})
  layer_of(${source} own)
  file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" target "${line}")
    layer_of(${target} used)
    set(bad FALSE)
    if(used GREATER own)
      set(bad TRUE)
    endif()
    # The virtual sensor and the command line speak for themselves: core code and their own folder.
    if(source MATCHES "^sim/" AND NOT target MATCHES "^sim/" AND used GREATER 0)
      set(bad TRUE)
    endif()
    if(source MATCHES "^cli/" AND target MATCHES "^sim/")
      set(bad TRUE)
    endif()
    if(bad)
      list(GET names ${own} own_name)
      list(GET names ${used} used_name)
      message(SEND_ERROR "${source} (${own_name}) includes ${target} (${used_name})")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} includes reach a higher layer")
endif()
list(LENGTH sources count)
message(STATUS "layers: ${count} sources, no include reaches a higher layer")
