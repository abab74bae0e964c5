# Dialogs of the sensor protocols (widgets): sensor_gui.
target_sources(sensor_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/mb_list.cpp ${CMAKE_CURRENT_LIST_DIR}/mb_list.h
    ${CMAKE_CURRENT_LIST_DIR}/modbus_dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/modbus_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/tab0_set_mode.cpp ${CMAKE_CURRENT_LIST_DIR}/tab0_set_mode.h
)
