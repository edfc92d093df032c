# Two small libraries of the loader's own tests, one per base model.
foreach(model shared instance)
  add_library(loader_${model} MODULE ${CMAKE_CURRENT_LIST_DIR}/module/testlib.cpp)
  target_include_directories(loader_${model} PRIVATE ${CV_INCLUDE_DIRS})
  target_link_libraries(loader_${model} PRIVATE cvplatform)
  set_target_properties(loader_${model} PROPERTIES PREFIX "" SUFFIX ".library" OUTPUT_NAME "${model}"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testlibs CXX_VISIBILITY_PRESET hidden)
  add_dependencies(test_${name} loader_${model})
endforeach()
target_compile_definitions(loader_shared PRIVATE CV_TESTLIB_SHARED=1)
target_compile_definitions(loader_instance PRIVATE CV_TESTLIB_SHARED=0)
target_compile_definitions(test_${name} PRIVATE CV_TESTLIB_DIR="${CMAKE_BINARY_DIR}/testlibs")
