#pragma once
// One plug-in of the program's folder ("vip.so", "tovu.so", ...) opened with dlopen, and its
// exports looked up by name. Closed on destruction. Owned by its loader; any thread.

#include <memory>
#include <string>

class CPluginLibrary {
public:
    CPluginLibrary() = default;
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    // Opens <program folder>/<fileName>; false (with the loader's reason in GetError) when it
    // cannot be opened. An open library is closed first.
    [[nodiscard]] bool Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    // The export, or null (the error text then names it).
    void* Symbol(const char* name);
    template <class Fn>
    Fn Function(const char* name) {
        return reinterpret_cast<Fn>(Symbol(name));
    }
    const std::string& GetError() const { return m_error; }

    // The program's folder, where plug-ins and the programs shipped beside the executable are
    // found: the running executable's, unless a test chose one.
    static std::string ProgramFolder();
    // Tests: an empty folder restores the executable's.
    static void SetFolderForTesting(const std::string& folder);

private:
    struct DlCloser {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, DlCloser> m_handle;
    std::string m_error;
};
