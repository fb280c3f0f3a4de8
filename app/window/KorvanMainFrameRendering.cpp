// The window's pictures: drawing the world, a render asked for by the stepping
// thread, the back buffer and its copy to the window.
#include "app/window/KorvanMainFrame.h"

#include <chrono>
#include <ctime>

#include <wx/dcclient.h>

#include "app/window/DCPainter.h"
#include "world/Simulation.h"
#include "world/World.h"

void KorvanMainFrame::drawSimulation(wxDC& dc) {
    dc.Clear();
    if (!painter) return;
    painter->setDC(&dc);
    drawWorld(*painter);
}

void KorvanMainFrame::drawWorld(Painter& target) {
    simulation->draw(target);
    // Only a physics world has contacts, boxes and springs to show.
    if (shownDebugViews.any())
        if (const auto* world = dynamic_cast<const World*>(simulation))
            drawDebugViews(*world, target, shownDebugViews);
}

void KorvanMainFrame::render() {
    const std::uint64_t ticket = thread.nextRenderTicket();
    CallAfter([this, ticket] {
        renderNow();
        thread.renderDone(ticket);
        paintStaleFigures();
    });
}

namespace {

double threadProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace

void KorvanMainFrame::renderNow() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const double processorStart = threadProcessorSeconds();
    Clock::time_point locked;
    Clock::time_point unlocked;
    {
        // A step that takes longer than the window's patience (a dense pile)
        // is not waited for: the last picture stays, and the step's end asks
        // for the next one. A step already under way that long is not waited
        // for at all, so the window stays free for the person meanwhile.
        std::unique_lock<SimulationLock> guard(lock, std::defer_lock);
        if (!lockWithPatience(guard)) {
            ++rendered.framesKept;
            return;
        }
        locked = Clock::now();
        if (painter) {
            picture.restart(*painter);
            drawWorld(picture);
        }
        unlocked = Clock::now();
    }
    backBufferDC.Clear();
    if (painter) {
        painter->setDC(&backBufferDC);
        picture.replay(*painter);
    }
    if (clientDCDraws) {
        wxClientDC dc(this);
        copyBackBuffer(dc);
    } else {
        Refresh(false);
    }
    // The step count has been written; its field keeps room for the next digit.
    fitStatusFields();
    ++rendered.frames;
    rendered.lockWaitSeconds += std::chrono::duration<double>(locked - start).count();
    rendered.lockedSeconds += std::chrono::duration<double>(unlocked - locked).count();
    rendered.totalSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    rendered.processorSeconds += threadProcessorSeconds() - processorStart;
}

bool KorvanMainFrame::lockWithPatience(std::unique_lock<SimulationLock>& guard) {
    if (thread.meter.underWay() >= lockPatience) return false;
    return guard.try_lock_for(lockPatience);
}

bool KorvanMainFrame::longStepUnderWay() const { return thread.meter.underWay() >= lockPatience; }

void KorvanMainFrame::copyBackBuffer(wxDC& dc) {
    // On GTK the client area begins below the tool bar, so the picture sits at
    // its top-left corner, where the start view's mapping puts world (0, 4).
    dc.Blit(0, 0, pictureWidth, pictureHeight, &backBufferDC, 0, 0, wxCOPY, false);
}

void KorvanMainFrame::onPaint(wxPaintEvent&) {
    // The back buffer is written only on this thread, so no lock is needed to
    // read it; not taking one also keeps a paint inside a locked section (a
    // nested event loop) from deadlocking.
    wxPaintDC dc(this);
    copyBackBuffer(dc);
}
