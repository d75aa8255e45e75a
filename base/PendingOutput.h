#pragma once
// One output file while it is being written. The engine writes to a hidden, unique file in the
// output folder (same file system); Commit() gives it its final name once the result is complete
// and checked. A failed, cancelled or killed run therefore never leaves a file under a name the
// user looks for. Until the commit the final name is only claimed inside this process (nothing
// is created under it); a name that another program took meanwhile moves the result on to the
// next free one, so nothing is ever overwritten. One owner; any thread.

#include <string>

class PendingOutput {
public:
    PendingOutput() = default;
    // Removes the temporary file unless it was committed.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Claims folder/name.extension, else name(1).extension ... (MakeUniqueFilePath's numbering),
    // and creates the hidden file, 0666 less the umask. False when no name is free, the path
    // would be too long, or the file could not be created (errno kept).
    [[nodiscard]] bool Begin(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);
    // The same for a planned path, with CreateUniqueFile's numbering (title_0.ext, ...).
    [[nodiscard]] bool BeginAt(const std::wstring& path);

    // Where the engine writes. The file exists and is empty after Begin.
    const std::wstring& TempPath() const { return m_temp; }
    // The name the result gets; after a successful Commit, the name it has.
    const std::wstring& FinalPath() const { return m_final; }
    bool IsPending() const { return !m_temp.empty(); }

    // Renames the temporary file to the final name without replacing anything. False (errno
    // kept) when it cannot; the temporary file is then removed.
    [[nodiscard]] bool Commit();
    // Removes the temporary file and gives the claimed name back.
    void Discard();

private:
    enum class Style { kNumbered, kSuffixed };
    bool ClaimAndCreate(Style style);
    bool ClaimFreeName(Style style);

    Style m_style = Style::kNumbered;
    std::wstring m_folder, m_name, m_extension, m_path;
    std::wstring m_final;
    std::wstring m_temp;
    bool m_claimed = false;
}; 
