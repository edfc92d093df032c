# The tools' PNG writer, built as cvhost builds it: libpng where the lane has
# it, stored deflate blocks elsewhere.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools/png.cpp)
find_package(PNG QUIET)
if(PNG_FOUND)
  target_link_libraries(test_${name} PRIVATE PNG::PNG)
  target_compile_definitions(test_${name} PRIVATE CV_HAVE_PNG=1)
endif()
