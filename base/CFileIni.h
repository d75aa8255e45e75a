#pragma once
// One INI settings file and a current section: the base of every settings class.
// Owned by its settings object; no locking, every read and write goes to the file at once.

#include <string>

class CFileIni {
public:
    CFileIni() = default;
    virtual ~CFileIni();

    // Stores the path. 1 when something exists there (left untouched); otherwise creates an
    // empty UTF-16LE file (just its byte-order mark) with `mode` less the umask and returns 0,
    // or the errno-style code of the failed creation. No folder is created.
    int SetFile(const std::wstring& path, unsigned mode = 0666);
    const std::wstring& GetFilePath() const { return m_filePath; }

    // The value in the current section, at most 259 characters; `def` when missing or empty.
    std::wstring GetString(const std::wstring& key, const std::wstring& def) const;
    // The leading integer of the value with _wtoi's rules ("12abc" 12, "abc" 0); `def` when
    // the value is missing or empty.
    int GetInt(const std::wstring& key, int def) const;
    // As GetInt, true when the number is above 0.
    bool GetBool(const std::wstring& key, bool def) const;
    // Decimal text; true when the file was written.
    bool SetInt(const std::wstring& key, int value);
    // "1" or "0".
    bool SetBool(const std::wstring& key, bool value);

    // Section of the next reads and writes, without brackets; subclasses set it per group.
    std::wstring section;

private:
    std::wstring m_filePath;
};
