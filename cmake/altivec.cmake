# cv_altivec_source(file...): build these sources for the AltiVec unit.
#
# The rest of a program stays at the build's baseline CPU; only the named
# files get the vector flags, and only on the PowerPC target (elsewhere the
# call does nothing, so callers need no conditions of their own). Paths are
# taken relative to the calling directory, and the call must be made in the
# directory that adds the file to a target.
#
# Keep such files free of C++ standard headers with inline or template code:
# the linker may otherwise keep their vector-built copies of those functions
# for the whole program, and a CPU without AltiVec dies on them. The caller
# must check getauxval(AT_HWCAP) & PPC_FEATURE_HAS_ALTIVEC before entering
# vector code.
#
# CV_HAVE_ALTIVEC_FLAGS tells whether the flags apply in this build.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(powerpc|ppc)$")
  set(CV_HAVE_ALTIVEC_FLAGS ON)
else()
  set(CV_HAVE_ALTIVEC_FLAGS OFF)
endif()
set(CV_ALTIVEC_FLAGS -mcpu=7400 -maltivec -mabi=altivec)

function(cv_altivec_source)
  if(NOT CV_HAVE_ALTIVEC_FLAGS)
    return()
  endif()
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${CV_ALTIVEC_FLAGS})
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS CV_ALTIVEC_BUILD=1)
endfunction()
