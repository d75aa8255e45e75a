#pragma once
// Where a page renderer's pictures go: each is begun under its name, written by the renderer
// through the path it is given, and sealed once complete. Whoever owns them names them all
// together afterwards (PendingPageOutputs::CommitAll), never the renderer.

#include <string>

class PageOutputs {
public:
    virtual ~PageOutputs() = default;
    // Makes the hidden file of the picture `name` and gives the path to write it through; empty
    // with errno set when it cannot be made.
    virtual std::wstring Begin(const std::wstring& name) = 0;
    // The picture begun last is complete (every picture is sealed before the next is begun):
    // its descriptors may go.
    virtual void Seal() = 0;
};
