// Vector primitives of the spectral engines: overlapping move, in-place
// arithmetic, small-value threshold, and magnitude, phase and polar-to-Cartesian
// conversion on split complex arrays. Same status codes as ipps.h; on an error
// nothing is written.
#pragma once

// Copies len values from pSrc to pDst; the ranges may overlap.
IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
// pSrcDst += pSrc
IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// pSrcDst *= pSrc
IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// Every value whose magnitude is below level becomes value.
IppStatus ippsThreshold_LTAbsVal_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level, Ipp32f value);
// pDstMag = sqrt(re^2 + im^2)
IppStatus ippsMagnitude_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstMag, int len);
// The same for interleaved values.
IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDstMag, int len);
// pDstPhase = atan2(im, re) in [-pi, pi], within 4e-7 rad.
IppStatus ippsPhase_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstPhase, int len);
// re = mag * cos(phase), im = mag * sin(phase); phases within +-1e4 rad keep
// an error below 1e-6 relative to mag.
IppStatus ippsPolarToCart_32f(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32f* pDstRe, Ipp32f* pDstIm, int len);
// Multiply in place by the window of len points, n = 0 .. len - 1, denominator
// len - 1: Hamming 0.54 - 0.46 cos(2 pi n / (len - 1)), Hann 0.5 - 0.5 cos(...),
// Bartlett 2n / (len - 1) rising to 1 and falling back to 0. len < 3 is refused.
IppStatus ippsWinHamming_32f_I(Ipp32f* pSrcDst, int len);
IppStatus ippsWinHann_32f_I(Ipp32f* pSrcDst, int len);
IppStatus ippsWinBartlett_32f_I(Ipp32f* pSrcDst, int len);

// pSrcDst = the larger of pSrc and pSrcDst, element by element.
IppStatus ippsMaxEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// The sum of len values, accumulated in double precision whatever the hint.
IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm hint);
// pSrcDst += val
IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
// Values below levelLT become valueLT, values above levelGT become valueGT;
// levelLT above levelGT is refused (-19).
enum : int { ippStsThresholdErr = -19 };
IppStatus ippsThreshold_LTValGTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f levelLT, Ipp32f valueLT,
                                       Ipp32f levelGT, Ipp32f valueGT);
