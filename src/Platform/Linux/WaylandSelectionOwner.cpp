#include "WaylandSelectionOwner.h"

#include "FileDescriptor.h"
#include "WaylandDataControl.h"
#include "WaylandDataControlConnection.h"

#include "Platform/LogCategories.h"
#include "Platform/TransientMarkers.h"

#include <QMutexLocker>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velmora::platform {

namespace {

// A reader that has taken nothing for this long is not reading.
constexpr int stuckReaderMs = 5000;
// Readers served at once; more are refused until one is done.
constexpr int mostWritersAtOnce = 16;
std::atomic<int> writersAtWork = 0;

void writeUnlessStuck(int target, const QByteArray& data)
{
    ::fcntl(target, F_SETFL, ::fcntl(target, F_GETFL) | O_NONBLOCK);
    for (qsizetype written = 0; written < data.size();) {
        const ssize_t sent = ::write(target, data.constData() + written, size_t(data.size() - written));
        if (sent > 0) {
            written += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return; // the reader went away
        pollfd ready{target, POLLOUT, 0};
        int answer;
        do
            answer = ::poll(&ready, 1, stuckReaderMs);
        while (answer < 0 && errno == EINTR);
        if (answer <= 0 || (ready.revents & (POLLERR | POLLHUP)))
            return;
    }
}

} // namespace

WaylandSelectionOwner::WaylandSelectionOwner(QObject* parent)
    : SelectionOwner(parent)
    , m_connection(WaylandDataControlConnection::open())
{
    if (!m_connection)
        return;
    m_connection->selectionChanged = [this](Selection selection) {
        int& echoes = m_echoes[int(selection)];
        if (echoes > 0)
            --echoes;
        else
            emit changedElsewhere(selection);
    };
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_connection->display()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandSelectionOwner::readEvents);
    m_servingQueue = wl_display_create_queue(m_connection->display());
    m_stopServing.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (m_servingQueue && m_stopServing)
        m_server = std::thread([this] { serve(); });
    else
        qCWarning(logging::session) << "pastes are answered from the main thread: no thread could be set up for them";
}

WaylandSelectionOwner::~WaylandSelectionOwner()
{
    stopServing();
    // The serving thread may have read news for this thread's queue that it has not handled yet:
    // offers made for it belong to the connection, which destroys only those it has heard of.
    if (m_connection) {
        m_connection->selectionChanged = nullptr;
        m_connection->dispatchPending();
    }
    handOver();
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it)
        dataControl::destroySource(it.key());
    if (m_servingQueue)
        wl_event_queue_destroy(m_servingQueue);
}

void WaylandSelectionOwner::serve()
{
    wl_display* display = m_connection->display();
    pollfd ready[2]{{wl_display_get_fd(display), POLLIN, 0}, {m_stopServing.get(), POLLIN, 0}};
    for (;;) {
        while (wl_display_prepare_read_queue(display, m_servingQueue) != 0) {
            if (wl_display_dispatch_queue_pending(display, m_servingQueue) < 0)
                return;
        }
        wl_display_flush(display);
        ready[0].revents = ready[1].revents = 0;
        const int polled = ::poll(ready, 2, -1);
        if (polled < 0 && errno == EINTR) {
            wl_display_cancel_read(display);
            continue;
        }
        if (polled < 0 || ready[1].revents) {
            wl_display_cancel_read(display);
            return;
        }
        if (!(ready[0].revents & POLLIN)) {
            wl_display_cancel_read(display);
            return; // the compositor hung up
        }
        if (wl_display_read_events(display) < 0)
            return;
        if (wl_display_dispatch_queue_pending(display, m_servingQueue) < 0)
            return;
        // What was read may be the main thread's too (selection changes); its notifier will not
        // fire for data already taken off the socket.
        if (!m_wakePending.exchange(true))
            QMetaObject::invokeMethod(this, [this] {
                m_wakePending = false;
                readEvents();
            }, Qt::QueuedConnection);
    }
}

void WaylandSelectionOwner::stopServing()
{
    if (!m_server.joinable())
        return;
    const std::uint64_t one = 1;
    if (::write(m_stopServing.get(), &one, sizeof one) != sizeof one)
        qCWarning(logging::session) << "the clipboard's thread could not be told to stop";
    m_server.join();
}

void WaylandSelectionOwner::handOver()
{
    // What Velmora owns would vanish with it (Wayland has no clipboard-manager hand-over), and that may be
    // the user's own clipboard, put back after a paste. wl-copy keeps serving it from the background: one
    // format, the text where there is text.
    // Called once the serving thread has stopped: its queue is ours now.
    if (!m_connection || !m_current.value(int(Selection::clipboard)))
        return;
    // A copy made elsewhere a moment ago must not be overwritten: hear the compositor out first,
    // our sources' news included.
    if (wl_display_roundtrip(m_connection->display()) < 0)
        return;
    if (m_servingQueue && wl_display_dispatch_queue_pending(m_connection->display(), m_servingQueue) < 0)
        return;
    const auto found = m_sources.constFind(m_current.value(int(Selection::clipboard)));
    if (found == m_sources.cend() || found->formats.empty())
        return;
    const Source* owned = &found.value();
    // A password manager's entry, or a paste's own text: no history may keep it, and wl-copy
    // would serve it without its marker.
    if (carriesTransientMarker(owned->formats))
        return;
    const SelectionFormat* chosen = &owned->formats.front();
    for (const char* text : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}) {
        const auto found = std::find_if(owned->formats.cbegin(), owned->formats.cend(),
                                        [&](const SelectionFormat& f) { return f.name == QLatin1String(text); });
        if (found != owned->formats.cend()) {
            chosen = &*found;
            break;
        }
    }
    const QString copier = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
    if (copier.isEmpty()) {
        qCWarning(logging::session) << "the clipboard goes with Velmora: wl-copy is not installed";
        return;
    }
    // Through a pipe: the clipboard's contents never touch a shared folder. wl-copy returns once the
    // clipboard is its own and serves on from the background. Waited for, so a copy the user makes
    // after Velmora has gone is never overwritten by this one arriving late.
    QProcess copy;
    copy.setProgram(copier);
    copy.setArguments({QStringLiteral("--type"), chosen->name});
    copy.setStandardOutputFile(QProcess::nullDevice());
    copy.setStandardErrorFile(QProcess::nullDevice());
    copy.start();
    if (!copy.waitForStarted(2000)) {
        qCWarning(logging::session) << "the clipboard goes with Velmora: wl-copy did not start";
        return;
    }
    copy.write(chosen->data);
    copy.closeWriteChannel();
    if (!copy.waitForFinished(2000))
        qCWarning(logging::session) << "wl-copy did not take the clipboard over in time";
}

void WaylandSelectionOwner::own(Selection selection, std::vector<SelectionFormat> formats)
{
    if (!m_connection || (selection == Selection::primary && !m_connection->hasPrimarySelection()))
        return;
    wl_proxy* source = nullptr;
    if (!formats.empty()) {
        source = dataControl::createDataSource(m_connection->manager());
        // Before it is offered: no request for it may reach the main thread's queue.
        if (m_server.joinable())
            wl_proxy_set_queue(source, m_servingQueue);
        static const dataControl::SourceListener listener{
            [](void* data, wl_proxy* source, const char* mimeType, int32_t fd) {
                static_cast<WaylandSelectionOwner*>(data)->send(source, mimeType, fd);
            },
            [](void* data, wl_proxy* source) { static_cast<WaylandSelectionOwner*>(data)->cancelled(source); },
        };
        wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<dataControl::SourceListener*>(&listener)), this);
        for (const SelectionFormat& format : formats)
            dataControl::offerType(source, format.name.toUtf8().constData());
    }
    {
        QMutexLocker locked(&m_lock);
        if (source)
            m_sources.insert(source, {selection, std::move(formats)});
        m_current[int(selection)] = source;
    }
    // Clearing an empty selection changes nothing, so the compositor says nothing either.
    if (source || m_connection->offer(selection))
        ++m_echoes[int(selection)];
    if (selection == Selection::clipboard)
        dataControl::setSelection(m_connection->device(), source);
    else
        dataControl::setPrimarySelection(m_connection->device(), source);
    wl_display_flush(m_connection->display());
}

void WaylandSelectionOwner::readEvents()
{
    if (!m_connection->dispatchPending()) {
        qCWarning(logging::session) << "the compositor closed the clipboard connection";
        m_notifier->setEnabled(false);
    }
}

void WaylandSelectionOwner::send(wl_proxy* source, const char* mimeType, int fd)
{
    FileDescriptor target(fd);
    const QString type = QString::fromUtf8(mimeType);
    QByteArray data;
    {
        QMutexLocker locked(&m_lock);
        const auto found = m_sources.constFind(source);
        if (found == m_sources.cend())
            return;
        for (const SelectionFormat& format : found->formats) {
            if (format.name == type) {
                data = format.data;
                break;
            }
        }
    }
    // The reader may be slow or never read at all: its pipe is written from a thread of
    // its own, never blocking, and given up once it has taken nothing for a while. A
    // reader that never reads then holds no shared thread, later pastes, or the exit.
    if (writersAtWork.fetch_add(1) >= mostWritersAtOnce) {
        --writersAtWork;
        qCWarning(logging::session) << "a clipboard request was dropped: too many readers are not reading";
        return;
    }
    std::thread([target = std::make_shared<FileDescriptor>(std::move(target)), data] {
        writeUnlessStuck(target->get(), data);
        --writersAtWork;
    }).detach();
}

void WaylandSelectionOwner::cancelled(wl_proxy* source)
{
    // Another program took the selection (told by its own selection event) or ours was replaced.
    {
        QMutexLocker locked(&m_lock);
        m_sources.remove(source);
        for (auto it = m_current.begin(); it != m_current.end(); ++it)
            if (it.value() == source)
                it.value() = nullptr;
    }
    dataControl::destroySource(source);
}

} // namespace velmora::platform
