#include "HeldKeyFilter.h"

namespace velmora::platform {

std::vector<HeldKeyFilter::Edge> HeldKeyFilter::press(std::uint32_t time)
{
    std::vector<Edge> edges;
    if (m_pendingRelease) {
        const bool repeat = *m_pendingRelease == time;
        m_pendingRelease.reset();
        if (repeat)
            return edges; // still held
        edges.push_back(Edge::released);
        m_down = false;
    }
    if (!m_down) {
        m_down = true;
        edges.push_back(Edge::pressed);
    }
    return edges;
}

std::vector<HeldKeyFilter::Edge> HeldKeyFilter::release(std::uint32_t time)
{
    if (!m_down || m_pendingRelease)
        return {};
    if (m_detectableRepeat) {
        m_down = false;
        return {Edge::released};
    }
    m_pendingRelease = time;
    return {};
}

std::vector<HeldKeyFilter::Edge> HeldKeyFilter::settle()
{
    if (!m_pendingRelease)
        return {};
    m_pendingRelease.reset();
    m_down = false;
    return {Edge::released};
}

void HeldKeyFilter::reset()
{
    m_down = false;
    m_pendingRelease.reset();
}

} // namespace velmora::platform
