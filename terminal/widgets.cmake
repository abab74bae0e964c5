# Traffic log text forms (pure) and log boxes with capture files (widgets).
target_sources(sensor_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/log_format.cpp ${CMAKE_CURRENT_LIST_DIR}/log_format.h
)
target_sources(sensor_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/log_batch.cpp ${CMAKE_CURRENT_LIST_DIR}/log_batch.h
)
