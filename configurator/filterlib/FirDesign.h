#pragma once

// The filter design library's one routine: a linear-phase FIR filter designed by
// weighted least squares over bands of constant desired amplitude.
//
// The taps are symmetric, h[i] == h[n-1-i], so the amplitude is
//   A(w) = sum over k of b[k] cos(a[k] w),  a[k] = k (odd n) or k + 1/2 (even n),
// with w = 2 pi f and f in cycles per sample (0 .. 0.5). The design minimises
//   sum over bands of weight^2 * integral over the band of (A(w) - desired)^2 dw.
// Each band's integral is taken as a Gauss-Legendre sum with enough nodes to be exact
// to rounding for every product of the cosines, and the overdetermined system of the
// nodes is solved by an orthogonal (rank-revealing) factorisation, never through its
// normal equations: bands that leave the cosines nearly dependent, such as transition
// bands wider than a few hundred Hz at 256 taps and 16 kHz, still get the least-squares
// design (stop bands down to about 1e-13). Scaling every weight by one factor gives the
// same design. Deterministic, no iteration over the design.
//
// Arguments, in the order the dialog passes them:
//   h        n doubles the taps are written to
//   n        taps, 1 .. 1024
//   bands    bands, at least 1
//   edges    2 x bands band edges in cycles per sample: in 0 .. 0.5, non-decreasing,
//            each band wider than 0 (edges[2b] < edges[2b+1])
//   desired  the amplitude of each band, finite
//   weights  the weight of each band, finite and above 0
//   type     1 (band pass); nothing else is designed
// Returns 0 after a design; 1 for any other argument or a missing array; 2 when the
// solution is not finite; 3 when the design fails otherwise (no memory). h is zeroed
// (when given) on every non-zero result. Nothing is raised.
extern "C" __attribute__((visibility("default"))) int test(double* h, int n, int bands, const double* edges,
                                                             const double* desired, const double* weights, int type);
