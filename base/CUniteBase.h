#pragma once
// Base of the service objects that return a bool and keep the last failure's text.
// Error texts begin with "Error:" or "Err:", name the failing operation, and put details
// behind "\r\n". Not thread-safe: each object belongs to one caller at a time.

#include "TextBuffer.h"

class CUniteBase {
public:
    CUniteBase() = default;
    virtual ~CUniteBase() = default;

    virtual void Init() {}
    virtual wchar_t* GetErrorText() { return m_errorText.text(); }
    virtual wchar_t* ClearErrorText() {
        m_errorText.Clear();
        return m_errorText.text();
    }
    virtual wchar_t* GetExtraText() { return m_extraText.text(); }
    virtual wchar_t* ClearExtraText() {
        m_extraText.Clear();
        return m_extraText.text();
    }
    virtual wchar_t* LastErrorText() { return GetErrorText(); }
    virtual void ResetErrorText() { ClearErrorText(); }
    virtual wchar_t* LastExtraText() { return GetExtraText(); }
    virtual void ResetExtraText() { ClearExtraText(); }

    void SetErrorText(const wchar_t* text) { m_errorText.Assign(text); }

protected:
    TextBuffer& ErrorBuffer() { return m_errorText; }

private:
    TextBuffer m_errorText{260};
    TextBuffer m_extraText{260};
};
