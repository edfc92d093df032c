// Built with the vector flags on the PowerPC target (see links.cmake), and
// only entered after the run-time check. No standard headers here: their
// inline functions would come out vector-built and could be the copies the
// linker keeps for the whole program.
#if defined(__powerpc__) && defined(CV_ALTIVEC_BUILD)
#include <altivec.h>

extern "C" int cv_lane_altivec_built() {
#if defined(__ALTIVEC__)
    return 1;
#else
    return 0;
#endif
}

// Adds four lanes at once; the caller compares with a scalar sum.
extern "C" void cv_lane_altivec_add4(const int *a, const int *b, int *out) {
    __vector signed int va = vec_ld(0, a);
    __vector signed int vb = vec_ld(0, b);
    vec_st(vec_add(va, vb), 0, out);
}
#endif
