#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "draw/Painter.h"
#include "world/Simulation.h"

// A simulation that counts its steps and draws, remembers the threads they
// ran on and the mouse calls it got, and notices any two calls overlapping.
// Each draw shows "Step: N" and one circle at (1, 1) of radius 0.1.
class CountingSimulation : public Simulation {
public:
    struct MouseCall {
        const char* name;
        float x, y;
    };

    std::atomic<int> steps{0};
    std::atomic<int> draws{0};
    std::atomic<int> overlaps{0};
    std::atomic<bool> drawnOffGuiThread{false};
    std::thread::id guiThread = std::this_thread::get_id();
    std::thread::id lastStepThread;  // read only when no step can run

    std::vector<MouseCall> mouseCalls() {
        std::lock_guard<std::mutex> lock(mouseMutex);
        return calls;
    }

    void step() override {
        Busy busy(*this);
        lastStepThread = std::this_thread::get_id();
        ++stepCount;
        ++steps;
    }

    void draw(Painter& painter) override {
        Busy busy(*this);
        if (std::this_thread::get_id() != guiThread) drawnOffGuiThread = true;
        Simulation::draw(painter);
        painter.drawCircle(1.0f, 1.0f, 0.1f);
        ++draws;
    }

    void mouseMoved(float x, float y) override { record("mouseMoved", x, y); }
    void leftButtonDown(float x, float y) override { record("leftButtonDown", x, y); }
    void rightButtonDown(float x, float y) override { record("rightButtonDown", x, y); }
    void leftButtonUp(float x, float y) override { record("leftButtonUp", x, y); }
    void rightButtonUp(float x, float y) override { record("rightButtonUp", x, y); }

private:
    // Marks the simulation busy for one call and counts a call that finds it busy.
    struct Busy {
        CountingSimulation& sim;
        explicit Busy(CountingSimulation& s) : sim(s) {
            if (sim.busy.exchange(true)) ++sim.overlaps;
            // Long enough for an unguarded call from the other thread to land inside.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ~Busy() { sim.busy = false; }
    };

    void record(const char* name, float x, float y) {
        Busy busy(*this);
        std::lock_guard<std::mutex> lock(mouseMutex);
        calls.push_back({name, x, y});
    }

    std::atomic<bool> busy{false};
    std::mutex mouseMutex;
    std::vector<MouseCall> calls;
};
