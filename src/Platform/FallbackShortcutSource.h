#pragma once

#include "GlobalShortcutSource.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmora::platform {

// The desktop's shortcut service first, and the way that works without it once the
// service says it cannot bind shortcuts at all (a portal whose backend is another
// desktop's answers CreateSession with 2): a refusal by the user is no reason to.
class FallbackShortcutSource : public GlobalShortcutSource {
    Q_OBJECT
public:
    FallbackShortcutSource(std::unique_ptr<GlobalShortcutSource> first,
                           std::function<std::unique_ptr<GlobalShortcutSource>()> fallback, QObject* parent = nullptr);

    [[nodiscard]] std::optional<ShortcutGrabError> grab(const ShortcutGrab& shortcut) override;
    void release() override;
    bool hasFallenBack() const { return m_fellBack; }

signals:
    void fellBack();

private:
    void use(std::unique_ptr<GlobalShortcutSource> source);

    std::unique_ptr<GlobalShortcutSource> m_source;
    std::function<std::unique_ptr<GlobalShortcutSource>()> m_fallback;
    std::optional<ShortcutGrab> m_shortcut;
    bool m_fellBack = false;
};

} // namespace velmora::platform
