#pragma once

#include <vector>

// Level measures used to check the factory content: integrated loudness after ITU-R BS.1770
// (K-weighting, 400 ms blocks with 75 % overlap, absolute gate at -70 LUFS, relative gate
// 10 LU under the ungated level), the true peak from a 4x oversampled signal, and a coarse
// map of band energies over time that tells two sounds apart regardless of their level.
// All of them work on 48 kHz stereo or mono float signals.
namespace klonkar::measure
{

constexpr double rate = 48000.0;

// What a silent (or entirely gated) signal reads.
constexpr double silence = -200.0;

// Integrated loudness in LUFS of a stereo (right may be null: mono) signal of n samples.
double loudness (const float* left, const float* right, int n);

// True peak in dBTP: the largest magnitude of either channel after 4x oversampling.
double truePeak (const float* left, const float* right, int n);

// Band energies in dB: 30 third-octave bands (20 Hz to 16 kHz) by 10 ms frames of the
// first `frames` frames, frame-major. The signal is the mid (left + right) / 2.
std::vector<float> bandMap (const float* left, const float* right, int n, int frames = 150);

// Mean absolute difference in dB of two maps of the same size after aligning their levels
// (each map is taken relative to its total energy), over the cells where either sounds: a
// cell more than 60 dB under the loudest cell of both maps counts as silence.
double mapDistance (const std::vector<float>& a, const std::vector<float>& b);

} // namespace klonkar::measure
