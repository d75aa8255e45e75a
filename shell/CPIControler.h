#pragma once
// What a feature page asks of its controller: start or cancel one row, start the whole list.
// A controller derives from this first and from CPMissionCreateFactory second, and holds the
// CPMissionManager whose factory it is. UI thread.

#include <memory>
#include <vector>

template <class Item>
class CPIControler {
public:
    virtual ~CPIControler() = default;
    // `state` is the row's stage: a working row (queued or running) is cancelled, an idle or
    // finished one is reset and queued.
    virtual bool StartOrCancelItem(const std::shared_ptr<Item>& item, int state) = 0;
    // Checks the output folder, then resets and queues every item; false when the start was
    // abandoned.
    virtual bool StartAll(const std::vector<std::shared_ptr<Item>>& items) = 0;
};
