#pragma once
// One output file while it is being written. The engine writes to a hidden, unique file in the
// output folder (same file system); Commit() gives it its final name once the result is complete
// and checked. A failed, cancelled or killed run therefore never leaves a file under a name the
// user looks for. Until the commit the final name is only claimed inside this process (nothing
// is created under it); a name that another program took meanwhile moves the result on to the
// next free one, so nothing is ever overwritten. The hidden file stays open from its making to
// its commit: engines write into it through its descriptor (WritePath), and the commit links
// that very file under the final name, so a name that someone else swaps meanwhile is never
// written through or moved. One owner; any thread.

#include <sys/types.h>

#include <string>

#include "ScopedFd.h"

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

    // The hidden file's name, as made (someone who may write into the folder can swap it).
    const std::wstring& TempPath() const { return m_temp; }
    // Where the engine writes: the hidden file itself, reopened through this process's descriptor
    // (/proc/<pid>/fd/<n>; children of the process can open it too). The file exists and is
    // empty after Begin. Never create, truncate-by-replacing or remove through it.
    const std::wstring& WritePath() const { return m_writePath; }
    // The name the result gets; after a successful Commit, the name it has.
    const std::wstring& FinalPath() const { return m_final; }
    bool IsPending() const { return !m_temp.empty(); }

    // The engine is done writing: the descriptors go (a run that holds many outputs until it
    // names them all would otherwise hold two each), WritePath is no longer valid, and the commit
    // or discard finds the file by its hidden name, checked to be that very file.
    void Seal();

    // Gives the file the engine wrote the final name without replacing anything, and takes the
    // hidden name away while it still is that file. False (errno kept) when it cannot; the
    // temporary file is then removed.
    [[nodiscard]] bool Commit();
    // Removes the temporary file and gives the claimed name back.
    void Discard();

    // The random part of hidden names comes from `source` from now on; null restores the random
    // one. Process-wide: for tests that put something under the next hidden name first.
    static void SetTempTagSource(std::wstring (*source)());

private:
    enum class Style { kNumbered, kSuffixed };
    bool ClaimAndCreate(Style style);
    bool ClaimFreeName(Style style);
    bool LinkUnderFinalName() const;
    bool LinkSealedFile() const;
    bool HoldsTempName() const;
    bool OpenFolder();
    void CloseFile();

    Style m_style = Style::kNumbered;
    std::wstring m_folder, m_name, m_extension, m_path;
    std::wstring m_final;
    std::wstring m_temp;
    std::wstring m_writePath;
    win32::ScopedFd m_folderFd;
    win32::ScopedFd m_file;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_claimed = false;
}; 
