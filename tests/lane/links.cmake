# The lane test checks it was built for the machine the lane claims to build
# for, so a cross lane that quietly fell back to the host compiler fails.
if(CMAKE_CROSSCOMPILING)
  target_compile_definitions(test_${name} PRIVATE CV_EXPECT_TARGET=1)
else()
  target_compile_definitions(test_${name} PRIVATE CV_EXPECT_TARGET=0)
endif()

# One source of the lane test is built for the vector unit, which checks that
# cv_altivec_source() reaches only the files it names.
cv_altivec_source(${dir}/altivec_probe.cpp)
