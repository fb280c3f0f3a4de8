#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dynamics/Contact.h"
#include "dynamics/solver/ContactSolver.h"
#include "tests/dynamics/solver/SolverTestBody.h"

// The solver tests' hand-made steps and the checks they share.
namespace solvertest {

// Owns the bodies and the contact list of one hand-made step, and runs the
// solver's part of a world step on them.
struct Scene {
    std::vector<std::unique_ptr<SolverTestBody>> bodies;
    ContactList list;
    ContactSolver solver{list};

    Scene() = default;
    explicit Scene(ContactSolver::Method method) { solver.method = method; }

    SolverTestBody& body(double m, double i, bool fixed = false) {
        bodies.push_back(std::make_unique<SolverTestBody>(m, i, fixed));
        return *bodies.back();
    }
    SolverTestBody& wall() { return body(1.0, 1.0, true); }

    // A contact between a (first, sign +1) and b (second, sign -1); the normal
    // points from b towards a.
    void touch(Body& a, Vec2 armA, Body& b, Vec2 armB, Vec2 normal, double overlap = 0.0) {
        auto* first = new BodyContact(a, +1, armA, normal, -1);
        auto* second = new BodyContact(b, -1, armB, normal, -1);
        addContact(list, first, second, overlap);
    }
    // n contacts between two bodies, for tests that fill the solver's arrays directly.
    void placeholderContacts(int n) {
        SolverTestBody& a = body(1.0, 1.0);
        SolverTestBody& b = wall();
        for (int i = 0; i < n; ++i) touch(a, Vec2(), b, Vec2(), Vec2(0.0, 1.0));
    }

    // The world's order: number the contacts, prepare, add every side's rows.
    void prepareAndFill() {
        for (std::size_t i = 0; i < list.size(); ++i) {
            Contact& c = list[i];
            c.index = static_cast<int>(i);
            c.first->index = c.index;
            if (c.second != nullptr) c.second->index = c.index;
        }
        solver.prepare();
        for (Contact& c : list) {
            c.first->body->addContactRows(solver, *c.first);
            if (c.second != nullptr) c.second->body->addContactRows(solver, *c.second);
        }
    }
    void solveAndStore() {
        solver.solve();
        solver.storeForces();
    }
    // Fills A and b directly after prepare(), as the assembly would.
    void setProblem(const std::vector<std::vector<double>>& a, const std::vector<double>& b) {
        solver.prepare();
        for (std::size_t i = 0; i < b.size(); ++i) {
            solver.freeVelocity[i] = b[i];
            for (std::size_t j = 0; j < b.size(); ++j)
                solver.addEntry(static_cast<int>(i), static_cast<int>(j), a[i][j]);
        }
    }
    // a = A f + b for the solver's current forces.
    std::vector<double> normalVelocities() const {
        const int n = solver.count;
        std::vector<double> a(n);
        for (int i = 0; i < n; ++i) {
            a[i] = solver.freeVelocity[i];
            for (int j = 0; j < n; ++j) a[i] += solver.entry(i, j) * solver.forces[j];
        }
        return a;
    }
};

// The projected Gauss-Seidel iteration written out independently, for comparing
// the fall-back's forces.
std::vector<double> gaussSeidel(const std::vector<std::vector<double>>& a,
                                const std::vector<double>& b);

// Checks f >= 0, a >= 0 and a_i = 0 where the state is Clamped, f_i = 0 where it is not.
void expectComplementary(const Scene& s, double eps);

// f >= 0, a >= 0 and f·a = 0 for the solver's forces, to within 1e-9 of the
// largest force (at least 1): the check for random problems, whose pivoting
// leaves rounding residues in released forces.
void expectSolution(const Scene& s);

// Every method, for tests that must hold in each, and its name for the trace.
inline constexpr ContactSolver::Method allMethods[] = {
    ContactSolver::Method::Literal, ContactSolver::Method::Islands, ContactSolver::Method::Groups};

const char* methodName(ContactSolver::Method m);

// The cases that every method must answer alike: each test runs once per method.
class EveryMethod : public ::testing::TestWithParam<ContactSolver::Method> {};
// The parameter's name in the test's name: "Literal", "Islands", "Groups".
std::string methodParamName(const ::testing::TestParamInfo<ContactSolver::Method>& info);

// `stacks` stacks of n balls each on the floor, all pushed down: contacts that
// all clamp, so the pivoting decomposes clamped blocks up to size n - 1. The
// stacks meet only on the floor, so each is an island; the contacts are numbered
// level by level, so the islands interleave.
void fillStack(Scene& s, int n, int stacks = 1);

}  // namespace solvertest
