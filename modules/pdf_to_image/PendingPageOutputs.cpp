/*
 * Keeps a run's pictures in one list whose order drives both sealing and naming; a picture joins
 * it only once its output has begun, and committing empties it on success and failure alike.
 */
#include "PendingPageOutputs.h"

#include <cerrno>
#include <utility>

#include "FileApi.h"
#include "PendingOutput.h"

PendingPageOutputs::PendingPageOutputs(std::wstring folder, std::wstring extension, bool keepOpen)
    : m_folder(std::move(folder)), m_extension(std::move(extension)), m_keepOpen(keepOpen) {}

// Defined here because the header only forward-declares PendingOutput, and unique_ptr needs the
// complete type to delete it.
PendingPageOutputs::~PendingPageOutputs() = default;

std::wstring PendingPageOutputs::Begin(const std::wstring& name) {
    auto output = std::make_unique<PendingOutput>();
    if (!output->Begin(m_folder, name, m_extension)) return std::wstring();
    m_outputs.push_back(std::move(output));
    return m_outputs.back()->WritePath();
}

// Every page waits for its name until the last is done: it holds no descriptor meanwhile.
void PendingPageOutputs::Seal() {
    if (m_sealed >= m_outputs.size()) return;
    if (!m_keepOpen) m_outputs[m_sealed]->Seal();
    ++m_sealed;
}

std::vector<std::wstring> PendingPageOutputs::CommitAll(int& err) {
    err = 0;
    std::vector<std::wstring> paths;
    for (const auto& output : m_outputs) {
        if (!output->Commit()) {
            // Saved first, since DeleteFileW and the clearing below may overwrite errno.
            err = errno;
            for (const std::wstring& path : paths) DeleteFileW(path.c_str());
            m_outputs.clear();
            m_sealed = 0;
            return {};
        }
        paths.push_back(output->FinalPath());
    }
    m_outputs.clear();
    // Reset with the list: a count left at 3 would make Seal pass over the next three pictures
    // begun.
    m_sealed = 0;
    return paths;
}
