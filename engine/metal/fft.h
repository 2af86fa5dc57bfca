#pragma once

// In-place radix-2 complex FFT in double precision, forward transform
// X[k] = sum x[n] e^(-2 pi i k n / N), unscaled. Tables are built once per size;
// transforms allocate nothing.

#include <complex>
#include <cstdint>
#include <vector>

namespace klonkar::metal
{

class Fft
{
public:
    // size must be a power of two, at least 1; anything else gives an empty transform.
    explicit Fft (int size);

    int size() const noexcept { return n; }

    // Transforms `data` (size() values) in place. Does nothing for an empty transform.
    void forward (std::complex<double>* data) const noexcept;

private:
    int n { 0 };
    std::vector<std::complex<double>> twiddles; // e^(-2 pi i k / n), k < n/2
    std::vector<uint32_t> reversed;             // bit-reversed index of each position
};

} // namespace klonkar::metal
