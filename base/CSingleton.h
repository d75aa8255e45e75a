#pragma once
// A process-wide object of class T, made by the first Instance() and kept until
// DestroyInstance(). Not thread-safe: every call comes from the thread that owns T (the UI
// thread for windows).
//
//     class SDlgToastOwn : public SDlgToastBase, public CSingleton<SDlgToastOwn> {
//         friend class CSingleton<SDlgToastOwn>;
//         SDlgToastOwn();
//     };

#include <memory>

template <class T>
class CSingleton {
public:
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

    static T& Instance() {
        std::unique_ptr<T>& slot = Slot();
        if (slot == nullptr) slot.reset(new T());  // T's constructor may be private
        return *slot;
    }
    // Null until the first Instance() and after DestroyInstance().
    static T* GetInstanceIfAny() { return Slot().get(); }
    // Ends the object (shut-down, and tests between cases); the next Instance() makes a new one.
    static void DestroyInstance() { Slot().reset(); }

protected:
    CSingleton() = default;
    ~CSingleton() = default;

private:
    static std::unique_ptr<T>& Slot() {
        static std::unique_ptr<T> slot;
        return slot;
    }
};
