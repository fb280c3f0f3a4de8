/*
 * Builds random complementarity problems with a known block structure. Each block is a random
 * matrix's transpose times the matrix itself, copied to shuffled indices of the full matrix.
 * Numbers come from the caller's generator, so its seed and the order of calls fix the problem.
 */
#include "tests/dynamics/solver/RandomProblems.h"

#include <algorithm>

namespace solvertest {

std::vector<std::vector<double>> randomSemiDefinite(std::mt19937& rng, int n, int& rows,
                                                    int minRows) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    // With n = 3 and minRows = 1 this draws 0 to 3 and adds 1. minRows must stay at or below n +
    // 1, or the modulus becomes zero or wraps.
    rows = minRows + static_cast<int>(rng() % static_cast<unsigned>(n + 2 - minRows));
    std::vector<std::vector<double>> m(rows, std::vector<double>(n));
    for (auto& row : m)
        for (double& x : row) x = entry(rng);
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < rows; ++k) a[i][j] += m[k][i] * m[k][j];
    return a;
}

BlockProblem randomBlockProblem(std::mt19937& rng, bool definite) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    BlockProblem p;
    const int blockCount = 2 + static_cast<int>(rng() % 3u);
    std::vector<int> sizes(blockCount);
    int n = 0;
    for (int& size : sizes) n += size = 1 + static_cast<int>(rng() % 6u);
    std::vector<int> owner;  // block of each index
    for (int k = 0; k < blockCount; ++k) owner.insert(owner.end(), sizes[k], k);
    std::shuffle(owner.begin(), owner.end(), rng);
    p.blocks.resize(blockCount);
    // Walking i upwards keeps each block's list ascending despite the shuffle.
    for (int i = 0; i < n; ++i) p.blocks[owner[i]].push_back(i);

    p.a.assign(n, std::vector<double>(n, 0.0));
    for (const std::vector<int>& block : p.blocks) {
        const int size = static_cast<int>(block.size());
        int rows = 0;
        // At least `size` rows give the random block full rank, barring a chance dependence.
        const auto sub = randomSemiDefinite(rng, size, rows, definite ? size : 1);
        for (int r = 0; r < size; ++r)
            for (int t = 0; t < size; ++t) p.a[block[r]][block[t]] = sub[r][t];
    }
    p.b.resize(n);
    for (double& x : p.b) x = entry(rng);
    return p;
}

}  // namespace solvertest
