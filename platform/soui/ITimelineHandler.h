#pragma once
// Something animated by the host's 10 ms frames (fades, animated skins).

namespace SOUI {

class ITimelineHandler {
public:
    virtual ~ITimelineHandler() = default;
    virtual void OnNextFrame() = 0;
};

}  // namespace SOUI
