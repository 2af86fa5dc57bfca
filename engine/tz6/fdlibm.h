#pragma once

// Portable double-precision elementary functions after the published fdlibm
// routines. Every result depends only on IEEE arithmetic, the exact square root
// and scalbn, so the FM drum voice computes the same bits on every platform.
// Stateless, lock-free and allocation-free: safe on any thread.

namespace tz6::fdlibm
{

double exp (double x);
double expm1 (double x);
double log (double x);
double log1p (double x);
double log2 (double x);
double log10 (double x);
double cbrt (double x);

// Prefixed so that they never clash with the platform's sin and cos.
double fdlibm_sin (double x);
double fdlibm_cos (double x);
double tan (double x);

double asin (double x);
double acos (double x);
double atan (double x);
double atan2 (double y, double x);

double sinh (double x);
double cosh (double x);
double tanh (double x);
double asinh (double x);
double acosh (double x);
double atanh (double x);

namespace legacy
{
// The first release's pow: y = +-0 gives 1 for every x, any other NaN argument
// gives x + y (so 1 to the power NaN is NaN), and |x| = 1 with y = +-inf is NaN.
double pow (double x, double y);
} // namespace legacy

} // namespace tz6::fdlibm
