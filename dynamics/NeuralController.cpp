#include "dynamics/NeuralController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Four single-precision lanes, each computed as the scalar would be: the
// compiler's vector extension (GCC and Clang), so that the baseline x86-64
// instructions do four multiplications or additions at once without any flag.
typedef float Lanes __attribute__((vector_size(16)));

// Units to a whole number of eights, what the widest lanes take at once.
unsigned int paddedUnits(unsigned int units) { return (units + 7) / 8 * 8; }

// The vector of V's width starting at p (any alignment), and its store. Out
// parameters, not return values: a 32-byte vector returned by value would
// change the calling convention between builds with and without AVX.
template <class V>
inline void load(V& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}

template <class V>
inline void store(float* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// Every lane v. Built lane by lane, not as v plus a zero vector, which would
// turn -0 into +0.
template <class V>
inline void splat(V& r, float v) {
    for (unsigned int i = 0; i < sizeof(V) / sizeof(float); ++i) r[i] = v;
}

// Adds one input's share, v · row, to the M vectors of sums s.
template <class V, unsigned int M>
__attribute__((always_inline)) inline void addShare(V (&s)[M], float v, const float* row) {
    constexpr unsigned int width = sizeof(V) / sizeof(float);
    V share;
    splat(share, v);
#pragma GCC unroll 8
    for (unsigned int m = 0; m < M; ++m) {
        V w;
        load(w, row + width * m);
        s[m] += share * w;
    }
}

// Whether the four floats at p are all +0: their bits all clear.
inline bool fourZeros(const float* p) {
    std::uint64_t bits[2];
    std::memcpy(bits, p, sizeof bits);
    return (bits[0] | bits[1]) == 0;
}

// Adds the shares of n inputs at in, in order, to the M vectors of sums s;
// w points at this block's part of the first input's row and moves on by
// `stride` floats a row, four inputs a step. With SkipZeros four that are
// all +0 add nothing instead of their 0 · w (see the class comment): a check
// of four at once costs the dense inputs little and passes over the touch
// readings of a ball that touches nothing.
template <class V, unsigned int M, bool SkipZeros>
__attribute__((always_inline)) inline void addShares(V (&s)[M], const float* in, unsigned int n, const float*& w,
                                                     unsigned int stride) {
    const float* const end = in + n;
    const float* const whole = in + (n & ~3u);
    for (; in != whole; in += 4) {
        if constexpr (SkipZeros)
            if (fourZeros(in)) {
                w += 4 * stride;
                continue;
            }
        addShare(s, in[0], w);
        w += stride;
        addShare(s, in[1], w);
        w += stride;
        addShare(s, in[2], w);
        w += stride;
        addShare(s, in[3], w);
        w += stride;
    }
    for (; in != end; ++in, w += stride) addShare(s, *in, w);
}

// tanh as an odd rational function, a degree-13 polynomial over a degree-6
// one in x², on x clamped to ±7.9 (where single-precision tanh is 1): within
// 4e-7 of tanh everywhere, never beyond ±1, NaN kept, ±0 kept. A few
// multiplications and one division instead of the library's exponential, for
// four or eight units at once.
template <class V>
__attribute__((always_inline)) inline void tanhInPlace(V& x) {
    const float bound = 7.90531110763549805f;
    x = x > bound ? bound : x;
    x = x < -bound ? -bound : x;
    const V x2 = x * x;
    V p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * x;
    V q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    x = p / q;
}

// What a layer reads, in order: count values (the first `sparse` of them
// often exactly 0), then feedbackCount more (the outputs of the step before).
struct LayerInputs {
    const float* values = nullptr;
    unsigned int count = 0;
    unsigned int sparse = 0;
    const float* feedback = nullptr;
    unsigned int feedbackCount = 0;
};

// What a layer does with its sums: a hidden layer takes their tanh, the
// output layer leaves them for the sigmoid. The first layer alone may pass
// over zero inputs, and it is always hidden.
enum class LayerKind { firstHidden, hidden, output };

// out = f(bias + Σ_j in_j · w_j) over M vectors of units, input by input in
// the order of `in`; f is tanh for a hidden layer, nothing for the output
// layer. Zeros are looked for only among the sparse inputs of the first
// layer. w points at this block's part of input 0's row; rows are `stride`
// floats apart. Always inlined, so that the lanes are those of the caller:
// the eight-lane one is compiled for AVX. The sums are an array that full
// unrolling keeps in M registers, and the tanh is taken there before they
// are stored.
template <class V, unsigned int M, LayerKind Kind>
__attribute__((always_inline)) inline void blockSums(const LayerInputs& in, const float* w, unsigned int stride,
                                                     const float* bias, float* out) {
    constexpr unsigned int width = sizeof(V) / sizeof(float);
    constexpr bool skipZeros = Kind == LayerKind::firstHidden;
    static_assert(M >= 1 && M <= 8);
    V s[M];
#pragma GCC unroll 8
    for (unsigned int m = 0; m < M; ++m) load(s[m], bias + width * m);
    const unsigned int sparse = skipZeros ? in.sparse : 0;
    addShares<V, M, skipZeros>(s, in.values, sparse, w, stride);
    addShares<V, M, false>(s, in.values + sparse, in.count - sparse, w, stride);
    addShares<V, M, false>(s, in.feedback, in.feedbackCount, w, stride);
#pragma GCC unroll 8
    for (unsigned int m = 0; m < M; ++m) {
        if constexpr (Kind != LayerKind::output) tanhInPlace(s[m]);
        store(out + width * m, s[m]);
    }
}

// One layer over its `units` (padded) units, eight vectors of units at a
// time, so that each input is fetched and spread once per 32 or 64 units.
template <class V, LayerKind Kind>
__attribute__((always_inline)) inline void layerOf(const LayerInputs& in, const float* weights, unsigned int units,
                                                   const float* bias, float* out) {
    constexpr unsigned int width = sizeof(V) / sizeof(float);
    const unsigned int vectors = units / width;
    for (unsigned int b = 0; b < vectors; b += 8) {
        const unsigned int at = b * width;
        const float* w = weights + at;
        switch (std::min(8u, vectors - b)) {
            case 8: blockSums<V, 8, Kind>(in, w, units, bias + at, out + at); break;
            case 7: blockSums<V, 7, Kind>(in, w, units, bias + at, out + at); break;
            case 6: blockSums<V, 6, Kind>(in, w, units, bias + at, out + at); break;
            case 5: blockSums<V, 5, Kind>(in, w, units, bias + at, out + at); break;
            case 4: blockSums<V, 4, Kind>(in, w, units, bias + at, out + at); break;
            case 3: blockSums<V, 3, Kind>(in, w, units, bias + at, out + at); break;
            case 2: blockSums<V, 2, Kind>(in, w, units, bias + at, out + at); break;
            default: blockSums<V, 1, Kind>(in, w, units, bias + at, out + at); break;
        }
    }
}

// A layer with the lanes V, of the kind given at run time. Each kind is a
// function of its own, which the compiler lays out better than one for all.
template <class V, LayerKind Kind>
__attribute__((noinline)) void layerOfNotInlined(const LayerInputs& in, const float* weights, unsigned int units,
                                                  const float* bias, float* out) {
    layerOf<V, Kind>(in, weights, units, bias, out);
}

// One layer four lanes at a time, with baseline instructions.
void layerNarrow(LayerKind kind, const LayerInputs& in, const float* weights, unsigned int units, const float* bias,
                 float* out) {
    switch (kind) {
        case LayerKind::firstHidden:
            layerOfNotInlined<Lanes, LayerKind::firstHidden>(in, weights, units, bias, out);
            break;
        case LayerKind::hidden: layerOfNotInlined<Lanes, LayerKind::hidden>(in, weights, units, bias, out); break;
        case LayerKind::output: layerOfNotInlined<Lanes, LayerKind::output>(in, weights, units, bias, out); break;
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define TOK_WIDE_LANES 1
// The same layer eight lanes at a time with AVX, chosen at run time where the
// processor has it. Each lane still does one single-precision multiplication
// and one addition per input, in the same order (AVX alone brings no fused
// multiply-add), and the same tanh, so both paths give the same bits.
typedef float Lanes8 __attribute__((vector_size(32)));

template <LayerKind Kind>
__attribute__((target("avx"), noinline)) void layerWideOf(const LayerInputs& in, const float* weights,
                                                          unsigned int units, const float* bias, float* out) {
    layerOf<Lanes8, Kind>(in, weights, units, bias, out);
}

void layerWide(LayerKind kind, const LayerInputs& in, const float* weights, unsigned int units, const float* bias,
               float* out) {
    switch (kind) {
        case LayerKind::firstHidden: layerWideOf<LayerKind::firstHidden>(in, weights, units, bias, out); break;
        case LayerKind::hidden: layerWideOf<LayerKind::hidden>(in, weights, units, bias, out); break;
        case LayerKind::output: layerWideOf<LayerKind::output>(in, weights, units, bias, out); break;
    }
}

bool processorHasAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
#else
#define TOK_WIDE_LANES 0
#endif

}  // namespace

NeuralController::NeuralController(unsigned int inputCount, unsigned int outputCount,
                                   std::vector<NeuralLayer> layers, bool recurrent)
    : Controller(inputCount, outputCount), net(std::move(layers)), feedback(recurrent), sparse(inputCount) {
    if (net.size() < 2 || net.size() > 3)
        throw std::invalid_argument("expected one or two hidden layers and an output layer, got " +
                                    std::to_string(net.size()) + " layers");
    unsigned int width = inputCount + (recurrent ? outputCount : 0);
    for (std::size_t k = 0; k < net.size(); ++k) {
        const NeuralLayer& layer = net[k];
        const std::string name = "layer " + std::to_string(k);
        if (layer.inputs != width)
            throw std::invalid_argument(name + " takes " + std::to_string(layer.inputs) + " inputs; expected " +
                                        std::to_string(width));
        if (layer.units == 0) throw std::invalid_argument(name + " has no units");
        if (layer.weights.size() != static_cast<std::size_t>(layer.units) * layer.inputs)
            throw std::invalid_argument(name + " has " + std::to_string(layer.weights.size()) +
                                        " weights; expected " + std::to_string(layer.units) + " × " +
                                        std::to_string(layer.inputs));
        if (layer.biases.size() != layer.units)
            throw std::invalid_argument(name + " has " + std::to_string(layer.biases.size()) +
                                        " biases; expected " + std::to_string(layer.units));
        width = layer.units;
    }
    if (width != outputCount)
        throw std::invalid_argument("the output layer has " + std::to_string(width) + " units; expected " +
                                    std::to_string(outputCount));

    for (const NeuralLayer& layer : net) {
        const unsigned int units = paddedUnits(layer.units);
        std::vector<float> rows(static_cast<std::size_t>(layer.inputs) * units, 0.0f);
        for (unsigned int u = 0; u < layer.units; ++u)
            for (unsigned int j = 0; j < layer.inputs; ++j)
                rows[static_cast<std::size_t>(j) * units + u] =
                    layer.weights[static_cast<std::size_t>(u) * layer.inputs + j];
        std::vector<float> bias(units, 0.0f);
        std::copy(layer.biases.begin(), layer.biases.end(), bias.begin());
        padded.push_back(units);
        byInput.push_back(std::move(rows));
        biases.push_back(std::move(bias));
        values.emplace_back(units, 0.0f);
    }
    // An infinite weight times a zero input is NaN, which passing the input
    // over would lose: such a network adds every input.
    const std::vector<float>& first = net.front().weights;
    skipZeros = std::all_of(first.begin(), first.end(), [](float w) { return std::isfinite(w); });
#if TOK_WIDE_LANES
    wide = processorHasAvx();
#endif
    forward();
}

void NeuralController::setWideLanes(bool on) {
#if TOK_WIDE_LANES
    wide = on && processorHasAvx();
#else
    static_cast<void>(on);
    wide = false;
#endif
}

void NeuralController::step() { forward(); }

void NeuralController::setSparseInputs(unsigned int count) { sparse = std::min(count, inputCount); }

void NeuralController::forward() {
    // The first layer reads the inputs, then (with feedback) the outputs of
    // the step before, where they lie: no copy.
    LayerInputs in;
    in.values = inputs.data();
    in.count = inputCount;
    in.sparse = skipZeros ? sparse : 0;
    in.feedback = outputs.data();
    in.feedbackCount = feedback ? outputCount : 0;
    const std::size_t last = padded.size() - 1;
    for (std::size_t k = 0;; ++k) {
        const LayerKind kind = k == last ? LayerKind::output
                               : in.sparse > 0 ? LayerKind::firstHidden
                                               : LayerKind::hidden;
        float* out = values[k].data();
#if TOK_WIDE_LANES
        if (wide)
            layerWide(kind, in, byInput[k].data(), padded[k], biases[k].data(), out);
        else
#endif
            layerNarrow(kind, in, byInput[k].data(), padded[k], biases[k].data(), out);
        if (k == last) break;
        // The padding units feed the next layer through zero weights: keep
        // them 0, not the NaN that an infinite input times a zero weight gives.
        const unsigned int units = net[k].units;
        std::fill(out + units, out + padded[k], 0.0f);
        in = LayerInputs();
        in.values = out;
        in.count = units;
    }
    // A NaN input would otherwise stay in the outputs and reach the forces.
    const float* sums = values[last].data();
    for (unsigned int i = 0; i < outputCount; ++i) {
        const float y = 1.0f / (1.0f + std::exp(-sums[i]));
        outputs[i] = std::isnan(y) ? 0.0f : y;
    }
}
