#pragma once
// Makes the mission for one queued item: the part of a feature's controller that its mission
// manager calls. Called on the UI thread with the manager's mutex held.

#include <memory>

#include "CPIMission.h"

template <class Item>
class CPMissionCreateFactory {
public:
    virtual ~CPMissionCreateFactory() = default;
    // A new mission for the item, with the feature's settings as they are now; the manager owns
    // it. Null queues nothing.
    virtual std::unique_ptr<CPIMission> CreateMission(const std::shared_ptr<Item>& item) = 0;
};
