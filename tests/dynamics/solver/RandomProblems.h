#pragma once

#include <random>
#include <vector>

// Random linear complementarity problems for the solver tests.
namespace solvertest {

// A = M^T M for a random M of n columns and between minRows and n + 1 rows:
// symmetric positive semi-definite, and singular when M has fewer rows than
// columns. Returns the number of rows in `rows`.
std::vector<std::vector<double>> randomSemiDefinite(std::mt19937& rng, int n, int& rows,
                                                    int minRows = 1);

// A random block-diagonal problem: 2 to 4 semi-definite blocks of 1 to 6 contacts,
// their contacts scattered over the indices so that the islands interleave.
// Definite ones have no singular block.
struct BlockProblem {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    std::vector<std::vector<int>> blocks;  // each block's contacts, ascending
};

BlockProblem randomBlockProblem(std::mt19937& rng, bool definite);

}  // namespace solvertest
