#pragma once
// The name Ghostscript reads a source by. Ghostscript under SAFER refuses a path in which a
// folder or file name begins with "%pipe" or "|", however it is written; such a source is read
// through a link of a plain name in a private folder of this process's scratch space, removed
// with this object. Other sources keep their own path. One owner; any thread.

#include <string>

class GsSourceLink {
public:
    // `source`: the UTF-8 path of a file.
    explicit GsSourceLink(const std::string& source);
    ~GsSourceLink();
    GsSourceLink(const GsSourceLink&) = delete;
    GsSourceLink& operator=(const GsSourceLink&) = delete;

    // The source's own path, or the link when it needs one and one could be made.
    const std::string& Path() const { return m_path; }

    // True when a name in the path begins as a device name that Ghostscript refuses.
    static bool NeedsLink(const std::string& path);

private:
    std::string m_path;
    std::string m_folder;  // the private folder holding the link; empty without one
};
