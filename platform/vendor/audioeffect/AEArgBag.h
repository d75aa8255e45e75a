#pragma once
// The library's argument bag: named values of five kinds behind QAE::IAEArg.
// Made by QAE::__gnrArg, freed by QAE::__releaseArg; one thread at a time.

#include <map>
#include <string>
#include <variant>

#include "AudioEffect.h"

namespace QAE {

class AEArgBag : public IAEArg {
public:
    void CopyFrom(const IAEArg* other) override;

    void SetInt(const char* name, int value) override;
    void SetFloat(const char* name, float value) override;
    void SetBool(const char* name, bool value) override;
    void SetString(const char* name, const char* value) override;
    void SetInt64(const char* name, int64_t value) override;

    bool GetInt(const char* name, int* out) const override;
    bool GetFloat(const char* name, float* out) const override;
    bool GetBool(const char* name, bool* out) const override;
    bool GetString(const char* name, const char** out) const override;
    bool GetInt64(const char* name, int64_t* out) const override;
    int Count() const override;

private:
    using Value = std::variant<int, float, bool, std::string, int64_t>;

    void Set(const char* name, Value value);
    template <class T>
    const T* Find(const char* name) const;
    template <class T>
    bool Get(const char* name, T* out) const;

    std::map<std::string, Value> m_values;
};

}  // namespace QAE
