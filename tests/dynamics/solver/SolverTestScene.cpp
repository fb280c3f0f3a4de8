/*
 * Builds stacked contact scenes and judges the forces a ContactSolver finds for them. The checks
 * recompute the contact velocities from the solver's own matrix and forces, so they must run after
 * the solve and before the solver is prepared again. A plain iteration gives reference forces to
 * compare with.
 */
#include "tests/dynamics/solver/SolverTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace solvertest {

std::vector<double> gaussSeidel(const std::vector<std::vector<double>>& a,
                                const std::vector<double>& b) {
    const std::size_t n = b.size();
    std::vector<double> f(n, 0.0);
    for (int sweep = 0; sweep < 10; ++sweep) {
        for (std::size_t i = 0; i < n; ++i) {
            double x = b[i];
            for (std::size_t j = 0; j < n; ++j)
                if (j != i) x += a[i][j] * f[j];
            // x is the velocity without contact i's own force, using values already updated in
            // this sweep. With x = -2 and a diagonal of 4 the force is 0.5; a zero diagonal gives
            // 0 instead of a division by zero.
            f[i] = (x < 0.0 && a[i][i] > 0.0) ? -x / a[i][i] : 0.0;
        }
    }
    return f;
}

void expectComplementary(const Scene& s, double eps) {
    const std::vector<double> a = s.normalVelocities();
    for (int i = 0; i < s.solver.count; ++i) {
        const double f = s.solver.forces[i];
        EXPECT_GE(f, -eps) << "contact " << i;
        EXPECT_GE(a[i], -eps) << "contact " << i;
        if (s.solver.state[i] == ContactSolver::Clamped)
            EXPECT_NEAR(a[i], 0.0, eps) << "clamped contact " << i;
        else
            EXPECT_EQ(f, 0.0) << "free or dropped contact " << i;
    }
}

void expectSolution(const Scene& s) {
    const int n = s.solver.count;
    double scale = 1.0;
    for (int i = 0; i < n; ++i) scale = std::max(scale, std::fabs(s.solver.forces[i]));
    const double eps = 1e-9 * scale;
    const std::vector<double> v = s.normalVelocities();
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(s.solver.forces[i], -eps) << "f " << i;
        EXPECT_GE(v[i], -eps) << "a " << i;
        // A force as large as scale times a velocity error of eps gives eps * scale.
        EXPECT_LE(std::fabs(s.solver.forces[i] * v[i]), eps * scale) << "f.a " << i;
    }
}

const char* methodName(ContactSolver::Method m) {
    switch (m) {
        case ContactSolver::Method::Literal: return "literal";
        case ContactSolver::Method::Islands: return "islands";
        case ContactSolver::Method::Groups: return "groups";
    }
    return "?";
}

std::string methodParamName(const ::testing::TestParamInfo<ContactSolver::Method>& info) {
    std::string name = methodName(info.param);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

void fillStack(Scene& s, int n, int stacks) {
    // Contacts refer to bodies, so they are cleared before the bodies are destroyed.
    s.list.clear();
    for (auto& b : s.bodies) b->clearContacts();
    s.bodies.clear();
    SolverTestBody& floor = s.wall();
    std::vector<Body*> below(static_cast<std::size_t>(stacks), &floor);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < stacks; ++k) {
            SolverTestBody& ball = s.body(1.0 + i, 0.5);
            // Each level falls faster by 1 than the one below, so the contacts between balls
            // close; k sets the stacks apart.
            ball.velocity = Vec2(0.0, -1.0 - i - 0.5 * k);
            s.touch(ball, Vec2(0.0, -0.5), *below[k], Vec2(0.0, 0.5), Vec2(0.0, 1.0));
            below[k] = &ball;
        }
    }
}

}  // namespace solvertest
