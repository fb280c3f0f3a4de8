#include "app/stepping/Schedule.h"

int frameIntervalFor(int framesPerSecond) {
    return 1000 / (framesPerSecond < 1 ? 1 : framesPerSecond);
}

long scheduleSleep(float simulatedTime, long elapsedMilliseconds) {
    // The product is formed in single precision like the time itself, so a
    // step of 0.02 s owes 20 ms, not the 19.99999955 ms of the widened value.
    const long target = static_cast<long>(simulatedTime * 1000.0f);
    const long lead = target - elapsedMilliseconds;
    return lead > scheduleSlack ? lead : 0;
}

bool scheduleRestartDue(long elapsedMilliseconds) {
    return elapsedMilliseconds > scheduleRestartAfter;
}

float advanceSimulatedTime(float simulatedTime, double timeStep, float timeFactor) {
    return static_cast<float>(simulatedTime + timeStep / timeFactor);
}
