/*
 * Stores named values in one map of variants, so a name has a single value of a single kind at a
 * time. The typed setters all go through Set, and the typed getters through Find, which demands
 * the exact stored kind.
 */
#include "AEArgBag.h"

namespace QAE {

void AEArgBag::CopyFrom(const IAEArg* other) {
    if (other == this) return;
    // Every bag the library hands out is an AEArgBag.
    const auto* bag = dynamic_cast<const AEArgBag*>(other);
    // A null or foreign bag leaves this one empty instead of keeping the old values.
    m_values = bag ? bag->m_values : std::map<std::string, Value>();
}

void AEArgBag::Set(const char* name, Value value) {
    if (name == nullptr) return;
    // Setting a name again replaces its value even when the kind differs.
    m_values.insert_or_assign(std::string(name), std::move(value));
}

template <class T>
const T* AEArgBag::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = m_values.find(name);
    if (it == m_values.end()) return nullptr;
    // No conversion takes place: a value stored with SetInt is not found by GetFloat or GetInt64.
    return std::get_if<T>(&it->second);
}

template <class T>
bool AEArgBag::Get(const char* name, T* out) const {
    const T* v = Find<T>(name);
    // On failure `out` stays untouched, so callers can preload it with a default.
    if (v == nullptr || out == nullptr) return false;
    *out = *v;
    return true;
}

void AEArgBag::SetInt(const char* name, int value) { Set(name, value); }
void AEArgBag::SetFloat(const char* name, float value) { Set(name, value); }
void AEArgBag::SetBool(const char* name, bool value) { Set(name, value); }
void AEArgBag::SetString(const char* name, const char* value) { Set(name, std::string(value ? value : "")); }
void AEArgBag::SetInt64(const char* name, int64_t value) { Set(name, value); }

bool AEArgBag::GetInt(const char* name, int* out) const { return Get(name, out); }
bool AEArgBag::GetFloat(const char* name, float* out) const { return Get(name, out); }
bool AEArgBag::GetBool(const char* name, bool* out) const { return Get(name, out); }
bool AEArgBag::GetInt64(const char* name, int64_t* out) const { return Get(name, out); }

// The pointer handed out belongs to the stored string; it goes stale when that name is set again
// or the bag is overwritten or freed.
bool AEArgBag::GetString(const char* name, const char** out) const {
    const std::string* v = Find<std::string>(name);
    if (v == nullptr || out == nullptr) return false;
    *out = v->c_str();
    return true;
}

int AEArgBag::Count() const { return static_cast<int>(m_values.size()); }

IAEArg* __gnrArg() { return new AEArgBag(); }

// Meant for bags from __gnrArg only; the bag inside an AEEffect is a member and dies with its
// effect.
void __releaseArg(IAEArg** arg) {
    if (arg == nullptr) return;
    delete *arg;
    *arg = nullptr;
}

}  // namespace QAE
