/*
 * Rebuilds argument lists from a byte stream that may be cut anywhere, even inside a code unit or
 * a marker. Feed first joins bytes into UTF-16 units, then takes out each complete frame and keeps
 * the unfinished rest for the next call. Text outside the markers is discarded.
 */
#include "HandOffFrames.h"

#include <algorithm>

#include "ListText.h"
#include "Utf.h"

namespace {

const std::u16string kOpen = u"//||";
const std::u16string kClose = u"||//";

std::wstring ToWide(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return win32::DecodeUtf16Le(bytes);
}

}  // namespace

std::vector<std::vector<std::wstring>> HandOffFrameAssembler::Feed(const char* data, size_t size) {
    std::vector<std::vector<std::wstring>> frames;
    size_t i = 0;
    if (m_hasOddByte && size > 0) {
        // The byte held back is the low half: 0x2F, then 0x00 in the next call, gives "/".
        m_text.push_back(static_cast<char16_t>(m_oddByte | (static_cast<unsigned char>(data[0]) << 8)));
        m_hasOddByte = false;
        i = 1;
    }
    for (; i + 1 < size; i += 2) {
        m_text.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                               (static_cast<unsigned char>(data[i + 1]) << 8)));
    }
    if (i < size) {
        m_hasOddByte = true;
        m_oddByte = static_cast<unsigned char>(data[i]);
    }
    for (;;) {
        const size_t open = m_openAtStart ? 0 : m_text.find(kOpen);
        if (open == std::u16string::npos) {
            // Keep a tail that may be the start of an opening marker split over two reads.
            const size_t close = m_text.find(kClose);
            if (close != std::u16string::npos) {
                m_text.erase(0, close + kClose.size());
                continue;
            }
            const size_t keep = std::min<size_t>(m_text.size(), kOpen.size() - 1);
            m_text.erase(0, m_text.size() - keep);
            break;
        }
        // A frame growing over many reads is searched only where a closing marker may be new.
        const size_t from = std::max(open + kOpen.size(), m_openAtStart ? m_closeScanFrom : size_t{0});
        // Starting behind the opening marker keeps "//||//" from counting as a complete frame, as
        // its two markers would share the bars.
        const size_t close = m_text.find(kClose, from);
        if (close == std::u16string::npos) {
            m_text.erase(0, open);
            m_openAtStart = true;
            // The last three units may begin a closing marker: with 100 units held, the next
            // search starts at 97.
            m_closeScanFrom = std::max(kOpen.size(), m_text.size() - (kClose.size() - 1));
            if (m_text.size() > kMaxPendingUnits) {
                m_text.clear();
                m_openAtStart = false;
            }
            break;
        }
        // What follows the frame need not begin with a marker, so the next pass searches again.
        m_openAtStart = false;
        const std::u16string payload = m_text.substr(open + kOpen.size(), close - open - kOpen.size());
        m_text.erase(0, close + kClose.size());
        frames.push_back(SplitString(ToWide(payload), L"\n"));
    }
    return frames;
}

void HandOffFrameAssembler::Reset() {
    // The scan position needs no reset, as it is read only while m_openAtStart is set, and both
    // are set together.
    m_text.clear();
    m_openAtStart = false;
    m_hasOddByte = false;
}
