#pragma once
// A feature's conversion of one list item, as the mission manager sees it: run once on a
// worker thread, cancelled from the UI thread.
// Owned by its CPMissionManager from creation until the manager deletes it.

// What a worker may do with a queued mission's item: take it now, leave it queued until the
// item is ready, or drop the mission unrun because the item has left its list.
enum class MissionReadiness { Take, Wait, Drop };

class CPIMission {
public:
    virtual ~CPIMission() = default;
    // Converts the item on the worker's thread and leaves the outcome in the item; the manager
    // does not look at the result.
    virtual int Run() = 0;
    // Asks a running Run to stop soon. Called on the UI thread with the manager's mutex held,
    // so it only sets flags and returns.
    virtual bool Cancel() = 0;
};
