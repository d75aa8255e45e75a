#pragma once
// The pictures of one run as hidden files in their folder (PendingOutput), named together once
// every one is complete, so a failure, a cancel or a kill leaves nothing under a final name.
// One owner; one thread at a time.

#include <memory>
#include <string>
#include <vector>

#include "PageOutputs.h"

class PendingOutput;

class PendingPageOutputs : public PageOutputs {
public:
    // Pictures go into `folder` (ending in a separator) with the extension `extension`. Long
    // pictures (`keepOpen`: one a run, or one a group of pages) keep their files open after
    // their seal, until named: a hidden name swapped meanwhile is never followed.
    PendingPageOutputs(std::wstring folder, std::wstring extension, bool keepOpen = false);
    // Removes every hidden file not named.
    ~PendingPageOutputs() override;

    std::wstring Begin(const std::wstring& name) override;
    // The picture begun first of those not sealed yet: a driver may make several ahead of the
    // worker that fills them in turn.
    void Seal() override;

    // Names every picture, in the order begun, and gives their final paths; after any failure
    // (errno kept in `err`) none is named: the ones named already are removed again.
    std::vector<std::wstring> CommitAll(int& err);

private:
    const std::wstring m_folder;
    const std::wstring m_extension;
    const bool m_keepOpen;
    std::vector<std::unique_ptr<PendingOutput>> m_outputs;
    size_t m_sealed = 0;  // the outputs sealed, from the first
};
