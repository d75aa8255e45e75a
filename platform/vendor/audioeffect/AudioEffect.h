#pragma once
// The audio-effect library's C++ interface as the engine calls it (namespace QAE). For now only
// the argument bag exists: effects and the FFmpeg linker come later.
// A bag belongs to one thread at a time; separate bags may be used on separate threads.

#include <cstdint>

namespace QAE {

// Named values handed to an effect. A name holds one value; setting it again replaces the value
// and its kind.
class IAEArg {
public:
    virtual ~IAEArg() = default;
    // Replaces every value of this bag with those of `other` (null: the bag becomes empty).
    virtual void CopyFrom(const IAEArg* other) = 0;

    virtual void SetInt(const char* name, int value) = 0;
    virtual void SetFloat(const char* name, float value) = 0;
    virtual void SetBool(const char* name, bool value) = 0;
    // The text is copied; null is stored as empty text.
    virtual void SetString(const char* name, const char* value) = 0;
    virtual void SetInt64(const char* name, int64_t value) = 0;

    // False, leaving `out` alone, when the name is absent or holds a value of another kind.
    virtual bool GetInt(const char* name, int* out) const = 0;
    virtual bool GetFloat(const char* name, float* out) const = 0;
    virtual bool GetBool(const char* name, bool* out) const = 0;
    // The pointer stays valid until the value is replaced or the bag is released.
    virtual bool GetString(const char* name, const char** out) const = 0;
    virtual bool GetInt64(const char* name, int64_t* out) const = 0;
    virtual int Count() const = 0;
};

// A new, empty bag; release it with __releaseArg.
IAEArg* __gnrArg();
// Frees the bag and nulls the caller's pointer; null or a pointer to null does nothing.
void __releaseArg(IAEArg** arg);

}  // namespace QAE
