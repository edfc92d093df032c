target_link_libraries(test_${name} PRIVATE cvprefsdrive)
# The prefs set command of cvhost is run as a person would run it.
add_dependencies(test_${name} cvhost)
target_compile_definitions(test_${name} PRIVATE CV_CVHOST="$<TARGET_FILE:cvhost>"
  CV_CROSSCOMPILING=$<BOOL:${CMAKE_CROSSCOMPILING}>)
