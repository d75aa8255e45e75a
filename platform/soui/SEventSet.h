#pragma once
// The events a widget can fire, by id and name, with their subscribers in subscription order.
// Owned by its widget; UI thread only.

#include <memory>
#include <vector>

#include "SEventSlot.h"

namespace SOUI {

class SEventSet {
public:
    SEventSet() = default;
    SEventSet(const SEventSet&) = delete;
    SEventSet& operator=(const SEventSet&) = delete;

    // Adds the event; false when the id is present already (its name stays).
    bool AddEvent(int id, LPCWSTR name);
    bool RemoveEvent(int id);
    void RemoveAllEvents();
    bool isEventPresent(int id) const;
    // True when the event is in the set with at least one subscriber.
    bool hasSubscribers(int id) const;
    // The id of a named event (names compare exactly), or 0.
    int GetEventID(LPCWSTR name) const;

    // False when the event is not in the set. A slot equal to one already subscribed adds
    // nothing (and is still true).
    bool subscribeEvent(int id, const ISlotFunctor& slot);
    bool subscribeEvent(LPCWSTR name, const ISlotFunctor& slot);
    template <class T, class A>
    bool subscribeEvent(bool (T::*fn)(A*), T* obj) {
        return subscribeEvent(A::EventID, Subscriber(fn, obj));
    }
    bool unsubscribeEvent(int id, const ISlotFunctor& slot);
    bool unsubscribeEvent(LPCWSTR name, const ISlotFunctor& slot);

    // Calls the subscribers of the event's id in order; each true counts in `handled`.
    // Muted sets call nobody. A subscriber may subscribe or unsubscribe meanwhile.
    void FireEvent(EventArgs& args);

    void setMutedState(BOOL muted) { m_muted = muted != FALSE; }
    BOOL isMuted() const { return m_muted ? TRUE : FALSE; }

private:
    struct Event {
        int id;
        SStringW name;
        std::vector<std::shared_ptr<ISlotFunctor>> slots;
    };
    Event* Find(int id);
    const Event* Find(int id) const;

    std::vector<Event> m_events;
    bool m_muted = false;
};

}  // namespace SOUI
