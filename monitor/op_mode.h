#pragma once

// What the current batch of requests is for; decides whether replies are counted, whether the
// read buttons come back on, and whether the parameter page is refreshed when the queue drains.
enum OpMode : int {
    MODE_SINGLE_READ = 0,
    MODE_CYCLIC_READ = 1,
    MODE_PARAM_READ = 2,
    MODE_PARAM_WRITE = 3,
    MODE_WRITE = 4,
    MODE_UPGRADE = 5,
    MODE_IDLE = 6,
};

// A drained queue refreshes the parameter page only after a read-type batch.
inline bool refreshesParameters(int mode) {
    return mode == MODE_SINGLE_READ || mode == MODE_CYCLIC_READ || mode == MODE_PARAM_READ;
}
