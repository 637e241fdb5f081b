#include "FallbackShortcutSource.h"

#include "LogCategories.h"

#include <QTimer>

namespace velmora::platform {

FallbackShortcutSource::FallbackShortcutSource(std::unique_ptr<GlobalShortcutSource> first,
                                               std::function<std::unique_ptr<GlobalShortcutSource>()> fallback,
                                               QObject* parent)
    : GlobalShortcutSource(parent)
    , m_fallback(std::move(fallback))
{
    use(std::move(first));
}

void FallbackShortcutSource::use(std::unique_ptr<GlobalShortcutSource> source)
{
    if (m_source)
        m_source->disconnect(this);
    m_source = std::move(source);
    GlobalShortcutSource* current = m_source.get();
    connect(current, &GlobalShortcutSource::pressed, this, &GlobalShortcutSource::pressed);
    connect(current, &GlobalShortcutSource::released, this, &GlobalShortcutSource::released);
    connect(current, &GlobalShortcutSource::bindingDescribed, this, &GlobalShortcutSource::bindingDescribed);
    connect(current, &GlobalShortcutSource::grabFailed, this, [this, current](ShortcutGrabError error) {
        if (error != ShortcutGrabError::unavailable || m_fellBack || !m_fallback || !m_shortcut)
            return emit grabFailed(error);
        qCWarning(logging::hotKey) << "the desktop's shortcut service cannot bind shortcuts here: Velmora grabs the hot key itself";
        m_fellBack = true;
        const ShortcutGrab shortcut = *m_shortcut;
        // Not from inside the failing source's own signal: it goes now.
        QTimer::singleShot(0, this, [this, current, shortcut] {
            if (m_source.get() != current)
                return;
            current->release();
            use(m_fallback());
            emit fellBack();
            if (const auto error = m_source->grab(shortcut))
                emit grabFailed(*error);
            else
                emit bindingDescribed(QString()); // bound, with nothing the desktop would say about it
        });
    });
}

std::optional<ShortcutGrabError> FallbackShortcutSource::grab(const ShortcutGrab& shortcut)
{
    m_shortcut = shortcut;
    return m_source->grab(shortcut);
}

void FallbackShortcutSource::release()
{
    m_shortcut.reset();
    m_source->release();
}

} // namespace velmora::platform
