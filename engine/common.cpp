/*
 * Per-sample coefficients: 6.907755 is ln 1000, so t60Factor raised to seconds times rate gives
 * 0.001, a 60 dB fall.
 */
#include "common.h"

namespace klonkar
{

double t60Factor (double seconds, double sampleRate)
{
    return std::exp (-6.907755 / (seconds * sampleRate));
}

double smoothCoef (double seconds, double sampleRate)
{
    return 1.0 - std::exp (-1.0 / (seconds * sampleRate));
}

} // namespace klonkar
