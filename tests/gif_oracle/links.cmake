# giflib is the oracle; the compositor of the decode command is tested here too.
target_link_libraries(test_${name} PRIVATE gif)
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools/composite.cpp)
