/*
 * Keeps events in a vector searched by id, each with its own list of slots. An event must be added
 * before anyone can subscribe to it, and removing it drops its subscribers. Overloads taking a
 * name look up the id first and then share the id path. Firing works on a snapshot of the slots,
 * checked against the live list before each call.
 */
#include "SEventSet.h"

#include <algorithm>

namespace SOUI {

SEventSet::Event* SEventSet::Find(int id) {
    for (Event& e : m_events) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

const SEventSet::Event* SEventSet::Find(int id) const {
    for (const Event& e : m_events) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

bool SEventSet::AddEvent(int id, LPCWSTR name) {
    if (Find(id) != nullptr) return false;
    m_events.push_back(Event{id, SStringW(name), {}});
    return true;
}

bool SEventSet::RemoveEvent(int id) {
    const auto it = std::find_if(m_events.begin(), m_events.end(), [id](const Event& e) { return e.id == id; });
    if (it == m_events.end()) return false;
    m_events.erase(it);
    return true;
}

void SEventSet::RemoveAllEvents() { m_events.clear(); }

bool SEventSet::isEventPresent(int id) const { return Find(id) != nullptr; }

bool SEventSet::hasSubscribers(int id) const {
    const Event* e = Find(id);
    return e != nullptr && !e->slots.empty();
}

// AddEvent does not compare names, so with duplicates the first one added is found. As 0 means not
// found, the overloads taking a name cannot reach an event whose id is 0.
int SEventSet::GetEventID(LPCWSTR name) const {
    if (name == nullptr) return 0;
    for (const Event& e : m_events) {
        if (e.name == name) return e.id;
    }
    return 0;
}

bool SEventSet::subscribeEvent(int id, const ISlotFunctor& slot) {
    Event* e = Find(id);
    if (e == nullptr) return false;
    const bool present =
        std::any_of(e->slots.begin(), e->slots.end(), [&](const auto& s) { return s->Equal(slot); });
    // The set stores a clone, so the caller may pass a temporary slot.
    if (!present) e->slots.push_back(std::shared_ptr<ISlotFunctor>(slot.Clone()));
    return true;
}

bool SEventSet::subscribeEvent(LPCWSTR name, const ISlotFunctor& slot) {
    const int id = GetEventID(name);
    return id != 0 && subscribeEvent(id, slot);
}

bool SEventSet::unsubscribeEvent(int id, const ISlotFunctor& slot) {
    Event* e = Find(id);
    if (e == nullptr) return false;
    const auto it = std::find_if(e->slots.begin(), e->slots.end(), [&](const auto& s) { return s->Equal(slot); });
    if (it == e->slots.end()) return false;
    e->slots.erase(it);
    return true;
}

bool SEventSet::unsubscribeEvent(LPCWSTR name, const ISlotFunctor& slot) {
    const int id = GetEventID(name);
    return id != 0 && unsubscribeEvent(id, slot);
}

void SEventSet::FireEvent(EventArgs& args) {
    if (m_muted) return;
    const Event* e = Find(args.GetEventID());
    if (e == nullptr) return;
    // Over a copy: a subscriber may change the subscriptions (the slots stay alive meanwhile).
    const std::vector<std::shared_ptr<ISlotFunctor>> slots = e->slots;
    // Kept apart from e, which may dangle once a subscriber adds or removes events and the vector
    // moves its elements.
    const int id = e->id;
    for (const auto& slot : slots) {
        // One removed by an earlier subscriber is not called any more.
        const Event* now = Find(id);
        // This compares pointers, not Equal: a slot removed and subscribed again during the firing
        // is a new clone and waits for the next one.
        if (now == nullptr || std::find(now->slots.begin(), now->slots.end(), slot) == now->slots.end()) continue;
        // A true result only counts; the remaining subscribers are still called.
        if ((*slot)(&args)) ++args.handled;
    }
}

}  // namespace SOUI
