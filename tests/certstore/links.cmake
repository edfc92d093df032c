target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools/certstore.cpp)
